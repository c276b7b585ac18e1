/*
 * Adds a Stop hook to the Codex hooks file, takes it out again, and supplies the shell script the
 * hook runs. That script appends each JSON object it receives to an event log under the home
 * folder. The hook is recognised by the script's file name inside a command text, and install(),
 * uninstall() and isInstalled() all rely on that same test. Edits are made on a parsed copy of the
 * hooks file, which then replaces the file as a whole, so members belonging to others are carried
 * over.
 */
#include "hooks/codex_hooks.h"

#include "platform/commit_complete.h"
#include "platform/owner_only.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// Must stay part of the file name in scriptFile(). If the two drift apart, install() adds another
// entry on each run and uninstall() no longer finds any. Matching the name and not the full path
// also finds entries written with another home folder or other quoting.
const QString marker = QStringLiteral("brisklet-hook.sh");
const QString hooksKey = QStringLiteral("hooks");
const QString stopKey = QStringLiteral("Stop");
const QString commandKey = QStringLiteral("command");

// An empty array passes; a missing member does not, since an undefined value is no array.
bool isListOfObjects(const QJsonValue &value) {
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue &element) { return element.isObject(); });
}

// Expects a group of the form {"hooks":[{"command":"..."}]}. A single entry that is not an object
// makes the whole group count as not ours.
bool groupRunsScript(const QJsonObject &group) {
    const QJsonValue entries = group.value(hooksKey);
    if (!isListOfObjects(entries)) {
        return false;
    }
    for (const QJsonValue &entry : entries.toArray()) {
        const QJsonValue command = entry.toObject().value(commandKey);
        if (command.isString() && command.toString().contains(marker)) {
            return true;
        }
    }
    return false;
}

bool groupsRunScript(const QJsonValue &groups) {
    if (!isListOfObjects(groups)) {
        return false;
    }
    const QJsonArray array = groups.toArray();
    return std::any_of(array.begin(), array.end(),
                       [](const QJsonValue &group) { return groupRunsScript(group.toObject()); });
}

bool hooksContainBrisklet(const QJsonObject &hooks) {
    return std::any_of(hooks.begin(), hooks.end(),
                       [](const QJsonValue &groups) { return groupsRunScript(groups); });
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure before
// that leaves the previous contents in place.
bool writeAtomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return commitComplete(file, bytes.size());
}

// Codex's own file: read only when it is a regular file of a sane size.
constexpr qint64 hooksFileByteLimit = 16 * 1024 * 1024;

// Gives nothing alike for a missing file, a failed read, broken JSON and a top level that is not
// an object. install() has to tell these cases apart and therefore does its own reading.
std::optional<QJsonObject> readTopLevel(const QString &path) {
    const auto bytes = RegularFile::readAll(path, hooksFileByteLimit);
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

CodexHooks::CodexHooks(QString home)
    : m_home(std::move(home)) {}

// Evaluated at each call, so a change of CODEX_HOME in the running process moves the hooks file
// and its backup, while the script and log stay under m_home.
QString CodexHooks::codexFolder() const {
    return AppPaths::codexHome(m_home);
}

QString CodexHooks::hooksFile() const {
    return QDir(codexFolder()).filePath(QStringLiteral("hooks.json"));
}

QString CodexHooks::backupFile() const {
    return QDir(codexFolder()).filePath(QStringLiteral("hooks.json.brisklet-backup"));
}

QString CodexHooks::scriptFile() const {
    return QDir(m_home).filePath(QStringLiteral(".brisklet/brisklet-hook.sh"));
}

QString CodexHooks::eventsFile() const {
    return QDir(m_home).filePath(QStringLiteral(".brisklet/hook-events.jsonl"));
}

QString CodexHooks::hookCommand(const QString &scriptPath) {
    // Codex hands the command to the shell; single quotes keep spaces and shell
    // characters in the home folder literal.
    QString quoted = scriptPath;
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: /home/a'b/s.sh becomes '/home/a'\''b/s.sh'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The script adds the time by cutting off the closing brace and writing a new ending: {"a":1}
// becomes {"a":1,"received_at":"..."}. `inner` is the text between the braces and only decides
// about the comma, so that {} becomes {"received_at":"..."} without a stray one. The umask keeps a
// log or folder created here private to its owner.
QString CodexHooks::scriptContents() {
    // JSON allows line breaks and tabs only between tokens, so folding them into
    // spaces keeps a multi-line payload the same object on one line. Anything that
    // is not an object ({…}) is not logged, so every log line stays one object.
    return QStringLiteral(
        "#!/bin/sh\n"
        "# Brisklet · Codex Stop hook\n"
        "# 把事件追加到 ~/.brisklet/hook-events.jsonl，App 监听这个文件。\n"
        "PATH=\"/usr/bin:/bin${PATH:+:$PATH}\"\n"
        "umask 077\n"
        "mkdir -p \"$HOME/.brisklet\"\n"
        "payload=$(tr '\\r\\n\\t' '   ' | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//')\n"
        "stamp=$(date -u +\"%Y-%m-%dT%H:%M:%SZ\")\n"
        "case $payload in\n"
        "'{'*'}') ;;\n"
        "*) exit 0 ;;\n"
        "esac\n"
        "inner=${payload#?}\n"
        "inner=${inner%?}\n"
        "case $inner in\n"
        "*[![:space:]]*) separator=',' ;;\n"
        "*) separator='' ;;\n"
        "esac\n"
        "printf '%s%s\"received_at\":\"%s\"}\\n' \"${payload%?}\" \"$separator\" \"$stamp\" \\\n"
        "    >> \"$HOME/.brisklet/hook-events.jsonl\"\n"
        "exit 0");
}

bool CodexHooks::isInstalled() const {
    const auto topLevel = readTopLevel(hooksFile());
    if (!topLevel) {
        return false;
    }
    const QJsonValue hooks = topLevel->value(hooksKey);
    return hooks.isObject() && hooksContainBrisklet(hooks.toObject());
}

// The script is in place and executable before the hooks file mentions it, so Codex is not pointed
// at a script that is not there yet. A failure keeps the steps already done; running it again
// rewrites the script and continues from there.
std::expected<void, CodexHooksError> CodexHooks::install() const {
    const QString script = scriptFile();
    if (!OwnerOnly::makeFolder(QFileInfo(script).absolutePath())) {
        return std::unexpected(CodexHooksError::createFolderFailed);
    }
    if (!writeAtomically(script, scriptContents().toUtf8())) {
        return std::unexpected(CodexHooksError::writeScriptFailed);
    }
    // The hook command is the bare script path, which the shell can run only with the execute bit
    // set.
    if (::chmod(QFile::encodeName(script).constData(), 0755) != 0) {
        return std::unexpected(CodexHooksError::setPermissionsFailed);
    }
    // The log names the user's projects: only its owner reads it.
    (void)OwnerOnly::createFile(eventsFile());
    (void)OwnerOnly::tightenFile(eventsFile());
    // Codex makes ~/.codex on its first run; an install before that makes it (0700) here. A
    // CODEX_HOME naming a missing folder is left for the user to mend: Codex itself refuses it.
    const QString folder = codexFolder();
    // Only the default location may be created. A CODEX_HOME that names exactly this path counts
    // as the default too.
    if (folder != QDir(m_home).filePath(QStringLiteral(".codex"))) {
        if (!QFileInfo(folder).isDir()) {
            return std::unexpected(CodexHooksError::codexHomeMissing);
        }
    } else if (!OwnerOnly::makeFolder(folder)) {
        return std::unexpected(CodexHooksError::createCodexFolderFailed);
    }

    // Stays empty when the hooks file is absent or blank; the install then starts from a new
    // object and saves no backup.
    QJsonObject topLevel;
    const auto existing = RegularFile::readAll(hooksFile(), hooksFileByteLimit);
    if (!existing && existing.error() != RegularFileError::absent) {
        // A FIFO, a folder or an unreadable file in its place is left as it is.
        return std::unexpected(CodexHooksError::unreadableHooksFile);
    }
    if (existing) {
        const QByteArray &bytes = *existing;
        if (!bytes.trimmed().isEmpty()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                return std::unexpected(CodexHooksError::invalidHooksFile);
            }
            topLevel = document.object();
            // Only the first install saves a backup: later ones would find our own
            // hook in the file and replace the user's original with it.
            QFile backup(backupFile());
            if (backup.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                backup.write(bytes);
                backup.close();
            }
        }
    }

    const QJsonValue hooksValue = topLevel.value(hooksKey);
    // Undefined means the member is missing, which is fine: toObject() then gives an empty object
    // to fill. Any other type, null included, is refused, because going on would overwrite it.
    if (!hooksValue.isUndefined() && !hooksValue.isObject()) {
        return std::unexpected(CodexHooksError::invalidHooksFile);
    }
    QJsonObject hooks = hooksValue.toObject();
    const QJsonValue stopValue = hooks.value(stopKey);
    if (!stopValue.isUndefined() && !isListOfObjects(stopValue)) {
        return std::unexpected(CodexHooksError::invalidHooksFile);
    }
    // Already hooked: returning before the write leaves the user's file byte for byte as it was.
    if (groupsRunScript(stopValue)) {
        return {};
    }

    // Existing Stop groups keep their order, and ours goes last. The result is
    // {"hooks":{"Stop":[..., {"hooks":[entry]}]}}.
    QJsonArray stop = stopValue.toArray();
    const QJsonObject entry{
        {QStringLiteral("type"), QStringLiteral("command")},
        {commandKey, hookCommand(script)},
        {QStringLiteral("async"), true},
        {QStringLiteral("timeout"), 5},
    };
    stop.append(QJsonObject{{hooksKey, QJsonArray{entry}}});
    // The Qt JSON getters return copies, so each changed level has to be inserted back into its
    // parent, from the inside out.
    hooks.insert(stopKey, stop);
    topLevel.insert(hooksKey, hooks);
    if (!writeAtomically(hooksFile(), QJsonDocument(topLevel).toJson(QJsonDocument::Indented))) {
        return std::unexpected(CodexHooksError::writeHooksFileFailed);
    }
    return {};
}

// Finding no object under "hooks" or no usable Stop list counts as success, as there is nothing to
// take out. The script, the event log and the backup stay on disk.
std::expected<void, CodexHooksError> CodexHooks::uninstall() const {
    auto topLevel = readTopLevel(hooksFile());
    if (!topLevel) {
        return {};
    }
    const QJsonValue hooksValue = topLevel->value(hooksKey);
    if (!hooksValue.isObject()) {
        return {};
    }
    QJsonObject hooks = hooksValue.toObject();
    const QJsonValue stopValue = hooks.value(stopKey);
    if (!isListOfObjects(stopValue)) {
        return {};
    }

    QJsonArray remaining;
    for (const QJsonValue &group : stopValue.toArray()) {
        if (!groupRunsScript(group.toObject())) {
            remaining.append(group);
        }
    }
    // No empty Stop list is left behind, but the "hooks" object stays even when it has become
    // empty.
    if (remaining.isEmpty()) {
        hooks.remove(stopKey);
    } else {
        hooks.insert(stopKey, remaining);
    }
    topLevel->insert(hooksKey, hooks);
    if (!writeAtomically(hooksFile(), QJsonDocument(*topLevel).toJson(QJsonDocument::Indented))) {
        return std::unexpected(CodexHooksError::writeHooksFileFailed);
    }
    return {};
}
