#pragma once

#include "platform/app_paths.h"

#include <QJsonObject>
#include <QString>

#include <expected>

enum class CodexHooksError {
    createFolderFailed,
    // ~/.codex is missing and cannot be made, or something else is in its place.
    createCodexFolderFailed,
    // CODEX_HOME names a folder that is not there; it is not made.
    codexHomeMissing,
    writeScriptFailed,
    setPermissionsFailed,
    // The hooks file exists but cannot be read; it is left untouched.
    unreadableHooksFile,
    // The hooks file holds something other than a JSON object, or its "hooks" or
    // "Stop" member has a shape we would have to replace; it is left untouched.
    invalidHooksFile,
    writeHooksFileFailed,
};

// Installs and removes the application's Stop hook in the Codex hooks file and
// owns the paths of the hook script and the hook event log. All paths derive from
// the home folder given at construction (the user's home unless a test passes one);
// the hooks file lies in Codex's folder, $CODEX_HOME when that is set, as Codex reads it.
class CodexHooks {
public:
    explicit CodexHooks(QString home = AppPaths::home());

    QString home() const { return m_home; }
    // $CODEX_HOME, else ~/.codex (see AppPaths::codexHome); install() makes ~/.codex when missing.
    QString codexFolder() const;
    // <Codex's folder>/hooks.json
    QString hooksFile() const;
    // <Codex's folder>/hooks.json.brisklet-backup: the user's hooks file as the first install found it.
    QString backupFile() const;
    // ~/.brisklet/brisklet-hook.sh
    QString scriptFile() const;
    // ~/.brisklet/hook-events.jsonl: one JSON object per finished Codex turn.
    QString eventsFile() const;

    // True while some hook entry, under any event, runs the application's script.
    bool isInstalled() const;
    std::expected<void, CodexHooksError> install() const;
    std::expected<void, CodexHooksError> uninstall() const;

    // The "command" text of the application's hook entry: the script path, quoted for the shell.
    static QString hookCommand(const QString &scriptPath);
    static QString scriptContents();

private:
    QString m_home;
};
