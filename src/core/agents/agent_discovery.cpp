#include "agents/agent_discovery.h"

#include "platform/text.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>

namespace {

struct CatalogEntry {
    QString id;
    QString displayName;
    QString command;
    QString configDirectory; // relative to the home folder
};

const std::vector<CatalogEntry> &catalog() {
    static const std::vector<CatalogEntry> entries = {
        {QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("codex"), QStringLiteral(".codex")},
        {QStringLiteral("claude"), QStringLiteral("Claude Code"), QStringLiteral("claude"),
         QStringLiteral(".claude")},
    };
    return entries;
}

QStringList environmentPath() {
    return qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

std::optional<QString> findOnPath(const QString &command, const QStringList &path) {
    for (const QString &folder : path) {
        // A relative entry ("." or empty) would find, and then start, a program in the current folder.
        if (!QDir::isAbsolutePath(folder)) {
            continue;
        }
        const QFileInfo candidate(QDir(folder).filePath(command));
        if (candidate.exists()) {
            return candidate.absoluteFilePath();
        }
    }
    return std::nullopt;
}

bool isSpaceSeparatorOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

namespace AgentDiscovery {

std::optional<QString> readVersion(const QString &program, double timeout) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, {QStringLiteral("--version")}, QIODevice::ReadOnly);
    if (!process.waitForStarted(1000)) {
        return std::nullopt;
    }
    if (!process.waitForFinished(std::max(0, static_cast<int>(timeout * 1000)))) {
        process.terminate();
        if (!process.waitForFinished(500)) {
            process.kill();
            process.waitForFinished(500);
        }
    }
    const QByteArray bytes = process.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    QString line = lines.first();
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpaceSeparatorOrTab(line.at(start))) {
        ++start;
    }
    while (end > start && isSpaceSeparatorOrTab(line.at(end - 1))) {
        --end;
    }
    line = line.mid(start, end - start);
    if (line.isEmpty()) {
        return std::nullopt;
    }
    return Text::prefixCharacters(line, 60);
}

std::vector<AgentRecord> scan(double versionTimeout, const std::optional<QStringList> &searchPath) {
    const QStringList path = searchPath.value_or(environmentPath());
    std::vector<AgentRecord> records;
    for (const CatalogEntry &entry : catalog()) {
        const std::optional<QString> executable = findOnPath(entry.command, path);
        if (!executable) {
            continue;
        }
        AgentRecord record;
        record.id = entry.id;
        record.displayName = entry.displayName;
        record.kind = AgentRecord::Kind::cli;
        record.executablePath = *executable;
        record.version = readVersion(*executable, versionTimeout);
        const QString config = QDir::home().filePath(entry.configDirectory);
        if (QFileInfo(config).isDir()) {
            record.configDirectory = config;
        }
        record.capabilities = {AgentRecord::Capability::detect, AgentRecord::Capability::session,
                               AgentRecord::Capability::chat, AgentRecord::Capability::drive};
        records.push_back(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(), [](const AgentRecord &a, const AgentRecord &b) {
        if (a.kind != b.kind) {
            return a.kind == AgentRecord::Kind::cli;
        }
        return Text::scalarLess(a.displayName, b.displayName);
    });
    return records;
}

} // namespace AgentDiscovery
