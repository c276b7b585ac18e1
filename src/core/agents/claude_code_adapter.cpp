#include "agents/claude_code_adapter.h"

#include "agents/agent_discovery.h"
#include "agents/agent_work.h"
#include "agents/direct_run.h"
#include "agents/json_line.h"
#include "l10n/l10n.h"
#include "platform/executable_file.h"
#include "platform/file_tail.h"
#include "platform/json_shortener.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/uuid.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUtf8StringView>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 titleReadLimit = 4 * 1024 * 1024;
constexpr qsizetype titleLength = 60;
// A message line longer than the read window keeps this much of each text, and is left
// out when even its shortened copy would be larger than `longLineLimit` bytes.
constexpr qsizetype longLineTextUnits = 1 << 16;
constexpr qsizetype longLineLimit = 8 * 1024 * 1024;

const QString agentIdentifier = QStringLiteral("claude");

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// The length of `bytes` without a multi-byte character cut off at its end.
qsizetype completeUtf8Length(const QByteArray &bytes) {
    qsizetype end = bytes.size();
    qsizetype start = end;
    // Step back over at most three continuation bytes to the lead byte of the last character.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(bytes.at(start - 1)) & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) {
        return end;
    }
    const auto lead = static_cast<unsigned char>(bytes.at(start - 1));
    const qsizetype needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const qsizetype have = end - (start - 1);
    return have < needed ? start - 1 : end;
}

std::optional<QJsonObject> objectOfLine(QByteArrayView line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Splits at line feeds, dropping empty lines.
template <typename Visit> void forEachLine(const QByteArray &bytes, Visit visit) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            end = bytes.size();
        }
        if (end > start && !visit(QByteArrayView(bytes).sliced(start, end - start))) {
            return;
        }
        start = end + 1;
    }
}

// The text a user line prompts with: the content itself or its blocks' texts joined by a space.
QString promptText(const QJsonObject &message) {
    const QJsonValue content = message.value(QStringLiteral("content"));
    if (content.isString()) {
        return content.toString();
    }
    if (!content.isArray()) {
        return {};
    }
    QStringList parts;
    for (const QJsonValue &block : content.toArray()) {
        const QJsonValue text = block.toObject().value(QStringLiteral("text"));
        if (text.isString()) {
            parts.append(text.toString());
        }
    }
    return parts.join(QLatin1Char(' '));
}

// The forms Claude Code writes, "2025-01-02T03:04:05.678Z" and "2025-01-02T03:04:05Z",
// read without the general parser; none for anything else.
std::optional<QDateTime> plainTimestamp(const QString &text) {
    const bool withMilliseconds = text.size() == 24;
    if (!withMilliseconds && text.size() != 20) {
        return std::nullopt;
    }
    const auto number = [&text](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') {
                return -1;
            }
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto at = [&text](qsizetype i, char16_t c) { return text[i].unicode() == c; };
    if (!at(4, u'-') || !at(7, u'-') || !at(10, u'T') || !at(13, u':') || !at(16, u':') ||
        !at(text.size() - 1, u'Z') || (withMilliseconds && !at(19, u'.'))) {
        return std::nullopt;
    }
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const int millisecond = withMilliseconds ? number(20, 3) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || millisecond < 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> timestampOf(const QString &text) {
    if (const auto plain = plainTimestamp(text)) {
        return plain;
    }
    // Internet date and time only, with or without fractional seconds; a bare date is none.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

// The same reads over a quickly scanned line and over QJsonDocument's values.
QJsonArray elements(const QJsonValue &value) {
    return value.toArray();
}

const JsonLine::Value &elements(const JsonLine::Value &value) {
    return value;
}

template <typename Value> std::optional<AgentMessage> messageOf(const Value &object) {
    const QString type = object["type"_L1].toString();
    AgentMessage message;
    if (type == "user"_L1) {
        message.role = AgentMessage::Role::user;
    } else if (type == "assistant"_L1) {
        message.role = AgentMessage::Role::assistant;
    } else {
        return std::nullopt;
    }
    // Side chains are a subagent's talk; meta lines are what Claude Code adds to the prompt.
    if (object["isSidechain"_L1].toBool(false) || object["isMeta"_L1].toBool(false)) {
        return std::nullopt;
    }
    const Value body = object["message"_L1];
    const Value content = body["content"_L1];
    if (!body.isObject()) {
        return std::nullopt;
    }
    if (content.isString()) {
        // How Claude Code records a typed prompt.
        message.text = content.toString();
    } else if (content.isArray()) {
        QStringList texts;
        for (const auto &block : elements(content)) {
            const Value text = Value(block)["text"_L1];
            if (Value(block)["type"_L1].toString() == "text"_L1 && text.isString()) {
                texts.append(text.toString());
            }
        }
        // One block, the common case, needs no joined copy.
        message.text = texts.size() == 1 ? texts.first() : texts.join(QLatin1Char('\n'));
    } else {
        return std::nullopt;
    }
    if (Text::isBlank(message.text) || ClaudeCodeAdapter::isSystemPrompt(message.text)) {
        return std::nullopt;
    }
    const Value uuid = object["uuid"_L1];
    message.id = uuid.isString() ? uuid.toString() : Uuid::format(Uuid::create());
    const Value timestamp = object["timestamp"_L1];
    message.timestamp = timestamp.isString() ? timestampOf(timestamp.toString()) : std::nullopt;
    return message;
}

std::optional<AgentMessage> messageOfLine(QByteArrayView line) {
    // Only "user" and "assistant" lines hold messages; either spells its type in
    // quotes, literally or with \u escapes, so other lines are skipped unparsed.
    if (!line.contains("\"user\"") && !line.contains("\"assistant\"") && !line.contains("\\u")) {
        return std::nullopt;
    }
    // The whole file was checked to be UTF-8 before its lines are read.
    if (const auto quick = JsonLine::parse(line, JsonLine::Encoding::validUtf8)) {
        auto message = messageOf(quick->root());
        if (!quick->undecided()) {
            return message;
        }
    }
    const auto object = objectOfLine(line);
    if (!object) {
        return std::nullopt;
    }
    return messageOf(QJsonValue(*object));
}

// Takes the messages of `bytes` (whole lines) from the last back, until `limit` are taken.
// Lines stand alone, so they are decoded in growing batches, in parallel.
void takeNewestMessages(const QByteArray &bytes, int limit, QList<AgentMessage> &newestFirst) {
    qsizetype end = bytes.size();
    qsizetype batch = 128;
    while (end > 0 && newestFirst.size() < limit) {
        std::vector<QByteArrayView> lines;
        while (end > 0 && static_cast<qsizetype>(lines.size()) < batch) {
            const auto *found = static_cast<const char *>(::memrchr(bytes.constData(), '\n', size_t(end)));
            const qsizetype newline = found ? found - bytes.constData() : -1;
            const qsizetype start = newline + 1;
            if (end > start) {
                lines.push_back(QByteArrayView(bytes).sliced(start, end - start));
            }
            end = newline < 0 ? 0 : newline;
        }
        // Decoded in place, a run of lines per task: one result per line would cost
        // more in hand-overs than the decoding itself.
        std::vector<std::optional<AgentMessage>> decoded(lines.size());
        constexpr qsizetype linesPerTask = 64;
        std::vector<qsizetype> runs;
        for (qsizetype first = 0; first < qsizetype(lines.size()); first += linesPerTask) {
            runs.push_back(first);
        }
        QtConcurrent::blockingMap(runs, [&lines, &decoded](qsizetype first) {
            const qsizetype last = std::min(first + linesPerTask, qsizetype(lines.size()));
            for (qsizetype i = first; i < last; ++i) {
                decoded[size_t(i)] = messageOfLine(lines[size_t(i)]);
            }
        });
        for (auto &message : decoded) {
            if (message && newestFirst.size() < limit) {
                newestFirst.append(std::move(*message));
            }
        }
        batch *= 2;
    }
}

// "-home-ana-app" → "/home/ana/app"; none for a name without the leading "-".
std::optional<QString> decodedProjectPath(const QString &folderName) {
    if (!folderName.startsWith(QLatin1Char('-'))) {
        return std::nullopt;
    }
    return QString(folderName).replace(QLatin1Char('-'), QLatin1Char('/'));
}

struct SessionFile {
    QString path;
    QString projectFolder;
    QDateTime modified;
};

AgentSession sessionOf(const SessionFile &file) {
    AgentSession session;
    const QFileInfo info(file.path);
    session.id = info.completeBaseName();
    session.agentID = agentIdentifier;
    session.updatedAt = file.modified.isValid() ? file.modified.toUTC() : distantPast();
    session.locator = file.path;
    const std::optional<QString> decoded = decodedProjectPath(file.projectFolder);
    const auto heading = ClaudeCodeAdapter::heading(file.path);
    // The recorded working folder is exact; the folder name loses every "-" of the path.
    session.projectPath = heading && heading->workingFolder ? heading->workingFolder : decoded;
    if (heading) {
        session.title = heading->title;
    } else {
        const QStringList pieces = decoded.value_or(QString()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        session.title = pieces.isEmpty() ? ClaudeCodeAdapter::untitledText() : pieces.last();
    }
    return session;
}

// The names in a folder, hidden ones included; none when the folder cannot be listed
// (missing, not a folder, not readable, or the listing fails part way).
std::optional<QStringList> listedNames(const QString &folder) {
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return std::nullopt;
    }
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names.append(name);
        }
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) {
        return std::nullopt;
    }
    return names;
}

} // namespace

ClaudeCodeAdapter::ClaudeCodeAdapter(std::optional<QString> root, std::optional<QString> program,
                                     double sendTimeout)
    : m_root(root.value_or(QDir::home().filePath(QStringLiteral(".claude/projects"))))
    , m_program(std::move(program))
    , m_sendTimeout(sendTimeout) {}

QString ClaudeCodeAdapter::agentID() const {
    return agentIdentifier;
}

QString ClaudeCodeAdapter::untitledText() {
    return L10n::text(QStringLiteral("未命名会话"));
}

bool ClaudeCodeAdapter::isSystemPrompt(const QString &text) {
    const QString trimmed = Text::trimmed(text);
    return trimmed.startsWith(QLatin1String("<")) || trimmed.startsWith(QLatin1String("Caveat:")) ||
           trimmed.startsWith(QLatin1String("SYSTEM:")) || trimmed.startsWith(QLatin1String("You are "));
}

std::optional<ClaudeCodeAdapter::Heading> ClaudeCodeAdapter::heading(const QString &filePath) {
    auto file = RegularFile::open(filePath);
    if (!file) {
        return std::nullopt;
    }
    // One byte more than is titled from tells whether the file goes on.
    auto read = file->read(titleReadLimit + 1);
    if (!read) {
        return std::nullopt;
    }
    QByteArray bytes = std::move(*read);
    if (bytes.size() > titleReadLimit) {
        bytes.truncate(titleReadLimit);
        bytes.truncate(completeUtf8Length(bytes));
    }
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        return std::nullopt;
    }
    Heading heading;
    std::optional<QString> folderName;
    std::optional<QString> title;
    forEachLine(bytes, [&](QByteArrayView line) {
        const auto object = objectOfLine(line);
        if (!object) {
            return true;
        }
        const QJsonValue cwd = object->value(QStringLiteral("cwd"));
        if (!heading.workingFolder && cwd.isString() && !cwd.toString().isEmpty()) {
            const QString lastComponent = QFileInfo(QDir::cleanPath(cwd.toString())).fileName();
            heading.workingFolder = cwd.toString();
            if (!lastComponent.isEmpty()) {
                folderName = lastComponent;
            } else if (cwd.toString() == QLatin1String("/")) {
                folderName = QStringLiteral("/");
            }
        }
        if (object->value(QStringLiteral("type")).toString() != QLatin1String("user") ||
            object->value(QStringLiteral("isSidechain")).toBool(false)) {
            return true;
        }
        const QJsonValue message = object->value(QStringLiteral("message"));
        if (!message.isObject()) {
            return true;
        }
        const QString prompt = Text::trimmed(promptText(message.toObject()));
        if (prompt.isEmpty() || isSystemPrompt(prompt)) {
            return true;
        }
        title = Text::prefixCharacters(prompt, titleLength);
        return false;
    });
    if (title) {
        heading.title = *title;
    } else if (folderName && *folderName != QLatin1String("/")) {
        heading.title = *folderName;
    } else {
        heading.title = QLatin1Char('#') + QFileInfo(filePath).completeBaseName().left(8);
    }
    return heading;
}

std::expected<QList<AgentSession>, AgentAdapterError> ClaudeCodeAdapter::readSessions(const QString &root,
                                                                                      int limit) {
    const auto projects = listedNames(root);
    if (!projects) {
        return std::unexpected(AgentAdapterError::notFound());
    }
    std::vector<SessionFile> files;
    const QDir rootDir(root);
    for (const QString &name : *projects) {
        const QFileInfo project(rootDir.filePath(name));
        if (!project.isDir()) {
            continue;
        }
        const QDir projectDir(project.filePath());
        for (const QFileInfo &file : projectDir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
            // Regular files only, links followed: a FIFO or a link to a device is no session.
            if (file.isFile() && file.suffix() == QLatin1String("jsonl")) {
                files.push_back({file.absoluteFilePath(), project.fileName(), file.lastModified()});
            }
        }
    }
    // Titling opens every file: spread it over the cores.
    QList<AgentSession> sessions = QtConcurrent::blockingMapped<QList<AgentSession>>(files, sessionOf);
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AgentSession &a, const AgentSession &b) { return a.updatedAt > b.updatedAt; });
    if (sessions.size() > std::max(limit, 0)) {
        sessions.resize(std::max(limit, 0));
    }
    return sessions;
}

std::expected<QList<AgentMessage>, AgentAdapterError>
ClaudeCodeAdapter::readMessages(const QString &path, int limit, qint64 byteLimit) {
    auto tail = FileTail::open(path, byteLimit);
    if (!tail) {
        return std::unexpected(AgentAdapterError::notFound());
    }
    QList<AgentMessage> newestFirst;
    // A line too long to hold is kept with the start of each of its texts, more than any
    // view shows of a message; the rest of it is read past.
    std::optional<JsonShortener> longLine;
    const FileTail::Feed feed = [&longLine](QByteArrayView bytes) { longLine->feed(bytes); };
    while (newestFirst.size() < limit) {
        longLine.emplace(longLineTextUnits, longLineLimit);
        const auto piece = tail->previous(feed);
        if (!piece) {
            return std::unexpected(AgentAdapterError::notFound());
        }
        if (!*piece) {
            break;
        }
        const QByteArray bytes =
            (*piece)->longLine ? longLine->result().value_or(QByteArray()) : (*piece)->lines;
        if (!QUtf8StringView(bytes).isValidUtf8()) {
            return std::unexpected(AgentAdapterError::notFound());
        }
        if ((*piece)->longLine) {
            if (auto message = messageOfLine(bytes)) {
                newestFirst.append(std::move(*message));
            }
        } else {
            takeNewestMessages(bytes, limit, newestFirst);
        }
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

std::expected<void, AgentAdapterError> ClaudeCodeAdapter::runSend(const QString &text,
                                                                  const AgentSession &session) const {
    const std::optional<QString> program = m_program ? m_program : AgentDiscovery::locate(agentIdentifier);
    if (!program || !ExecutableFile::isExecutable(*program)) {
        return std::unexpected(AgentAdapterError::notFound());
    }
    DirectRunRequest request;
    request.program = *program;
    // The session by its id, in its own working folder; "--" so a text starting with "-" is no option.
    request.arguments = {QStringLiteral("-p"), QStringLiteral("--resume"), session.id, QStringLiteral("--"),
                         text};
    if (session.projectPath && QFileInfo(*session.projectPath).isDir()) {
        request.workingDirectory = *session.projectPath;
    }
    request.timeout = m_sendTimeout;
    request.grace = 1.0;
    request.outputCap = 1 << 20;
    const auto run = runDirect(request);
    if (!run) {
        return std::unexpected(AgentAdapterError::platform(run.error()));
    }
    if (run->timedOut) {
        return std::unexpected(AgentAdapterError::malformed(QStringLiteral("Claude 没有在 10 分钟内结束")));
    }
    if (run->succeeded()) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString output = decoder.decode(run->output);
    if (output.isEmpty()) {
        return std::unexpected(AgentAdapterError::malformed(QStringLiteral("Claude 执行失败")));
    }
    return std::unexpected(AgentAdapterError::malformed(Text::prefixCharacters(output, 200)));
}

// Each future is made in a statement of its own: GCC 12 mishandles temporaries
// (here the work's lambda) inside a co_await expression.
QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>>
ClaudeCodeAdapter::listSessions(int limit) {
    auto future = AgentWork::run([root = m_root, limit] { return readSessions(root, limit); });
    co_return co_await future;
}

QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>>
ClaudeCodeAdapter::messages(AgentSession session, int limit) {
    auto future = AgentWork::run([path = session.locator, limit] { return readMessages(path, limit); });
    co_return co_await future;
}

QCoro::Task<std::expected<void, AgentAdapterError>> ClaudeCodeAdapter::send(QString text,
                                                                            AgentSession session) {
    // A copy runs on the worker, so the adapter may go away meanwhile.
    auto future = AgentWork::run([adapter = *this, text, session] { return adapter.runSend(text, session); });
    co_return co_await future;
}
