#pragma once

#include "store/wren_notification.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class Pasteboard;
class Workspace;

// The outcome of copy-and-open, each with its own notification.
enum class CodexFallbackResult {
    copiedAndActivated,
    empty,
    copyFailed,
    copyFailedAndClipboardCouldNotBeRestored,
    copiedButCouldNotOpen,
};

// A new notification (fresh id) for the result, its message in the current language.
WrenNotification notificationFor(CodexFallbackResult result);

// Hands an idea to the Codex desktop application without the command line:
// the text goes onto the clipboard and Codex comes to the front.
namespace CodexFallback {

// The Codex desktop application's identifiers: its reverse-domain id, its
// desktop-entry ids and its WM_CLASS names.
QStringList codexIdentifiers();

// With the standard pasteboard and workspace.
QCoro::Task<CodexFallbackResult> copyAndActivate(QString text);
QCoro::Task<CodexFallbackResult> copyAndActivate(QString text, Pasteboard &pasteboard, Workspace &workspace);

} // namespace CodexFallback
