/*
 * Puts an idea's text on the clipboard and brings Codex to the front, reporting how far it got as
 * one result value. The short overload forwards to the long one, which does the work on whichever
 * pasteboard and workspace it is given. The copy comes first, and Codex is looked for only once
 * the copy has succeeded. A caller can turn the result into a localized message through the
 * notification function.
 */
#include "shell/codex_fallback.h"

#include "l10n/l10n.h"
#include "platform/pasteboard.h"
#include "platform/text.h"
#include "platform/workspace.h"

WrenNotification notificationFor(CodexFallbackResult result) {
    switch (result) {
    case CodexFallbackResult::copiedAndActivated:
        return WrenNotification::make(WrenNotificationKind::success,
                                      L10n::text(QStringLiteral("已复制并打开 Codex。")));
    case CodexFallbackResult::empty:
        return WrenNotification::make(WrenNotificationKind::warning,
                                      L10n::text(QStringLiteral("没有可复制的内容。")));
    case CodexFallbackResult::copyFailed:
        return WrenNotification::make(WrenNotificationKind::error,
                                      L10n::text(QStringLiteral("复制失败，未打开 Codex。")));
    case CodexFallbackResult::copyFailedAndClipboardCouldNotBeRestored:
        return WrenNotification::make(WrenNotificationKind::error,
                                      L10n::text(QStringLiteral("复制失败，原剪贴板也未能恢复。")));
    case CodexFallbackResult::copiedButCouldNotOpen:
        return WrenNotification::make(WrenNotificationKind::warning,
                                      L10n::text(QStringLiteral("内容已复制，但无法打开 Codex。")));
    }
    // Reached only by a value outside the enumerators; the message is then empty.
    return WrenNotification::make(WrenNotificationKind::error, QString());
}

namespace CodexFallback {

QStringList codexIdentifiers() {
    return {QStringLiteral("com.openai.codex"), QStringLiteral("codex"), QStringLiteral("Codex"),
            QStringLiteral("codex-desktop"), QStringLiteral("openai-codex")};
}

QCoro::Task<CodexFallbackResult> copyAndActivate(QString text) {
    co_return co_await copyAndActivate(std::move(text), Pasteboard::standard(), Workspace::standard());
}

QCoro::Task<CodexFallbackResult> copyAndActivate(QString text, Pasteboard &pasteboard, Workspace &workspace) {
    if (Text::isBlank(text)) {
        workspace.beep();
        co_return CodexFallbackResult::empty;
    }
    // Must be read before the clear below, which would otherwise leave nothing to restore.
    const auto previous = pasteboard.items();
    pasteboard.clear();
    if (!pasteboard.writeString(text)) {
        pasteboard.clear();
        CodexFallbackResult result = CodexFallbackResult::copyFailed;
        // No value means the old contents could not be read, so they count as lost. An empty list
        // had nothing to put back and stays a plain copyFailed; otherwise the result depends on
        // writing the items back.
        if (!previous) {
            result = CodexFallbackResult::copyFailedAndClipboardCouldNotBeRestored;
        } else if (!previous->isEmpty() && !pasteboard.writeItems(*previous)) {
            result = CodexFallbackResult::copyFailedAndClipboardCouldNotBeRestored;
        }
        workspace.beep();
        co_return result;
    }
    const QStringList identifiers = codexIdentifiers();
    // A running Codex is activated without being located or started again.
    if (workspace.activateRunningApplication(identifiers)) {
        co_return CodexFallbackResult::copiedAndActivated;
    }
    const auto location = workspace.applicationLocation(identifiers);
    if (!location) {
        workspace.beep();
        co_return CodexFallbackResult::copiedButCouldNotOpen;
    }
    const bool opened = co_await workspace.openApplication(*location);
    co_return opened ? CodexFallbackResult::copiedAndActivated : CodexFallbackResult::copiedButCouldNotOpen;
}

} // namespace CodexFallback
