/*
 * Lists agent sessions and reads their last messages from folders on disk. Listing walks the
 * project folders, then the session folders in them, and takes a session only when its log file
 * exists; titles and working directories come from a cached summary, with fallbacks when it is
 * missing. Reading messages decompresses one log, cuts it into runs of lines, parses them in
 * parallel from the end and numbers the results by their place among all messages of the log. The
 * parsing helpers are templates, so one set of rules serves both the quick line scanner and
 * QJsonDocument.
 */
#include "agents/zorn/zorn_session_reader.h"

#include "agents/json_line.h"
#include "agents/zorn/zstd_log.h"
#include "platform/json_decode.h"
#include "platform/regular_file.h"
#include "platform/text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

const QString logFileName = QStringLiteral("session.v4.jsonl.zstd");
// sessions() takes only folders with this prefix and subagents() only those without it, so no
// folder appears in both lists.
const QString topLevelPrefix = QStringLiteral("session-");
// A summary the host keeps per session; one this large is no summary.
constexpr qint64 cacheByteLimit = 64 * 1024 * 1024;

// Exists only with a non-empty cwd. The other two are optional, and a title that is set is never
// empty.
struct CachedMetadata {
    QString cwd;
    std::optional<QString> title;
    std::optional<QString> firstPrompt;
};

// Takes the place of a modification time that cannot be read, so that such a session sorts behind
// those with a real date.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Visible entries (no dot files), in name order so listings do not depend on the file system.
QStringList visibleEntries(const QString &folder, QDir::Filters kind) {
    return QDir(folder).entryList(kind | QDir::NoDotAndDotDot, QDir::Name);
}

// A missing key, a null and a value of another type all give nullopt, so callers can walk down a
// path without telling these cases apart.
std::optional<QJsonObject> objectMember(const QJsonObject &object, const QString &name) {
    const QJsonValue value = object.value(name);
    if (!value.isObject()) {
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Follows record.identity.cwd, record.rows.title.val and
// record.rows.turnOutline.val.turns[].prompt. Without a usable cwd the whole summary is dropped;
// whatever else is missing only leaves its own field unset.
std::optional<CachedMetadata> cachedMetadata(const QString &cacheDirectory, const QString &sessionID) {
    const auto bytes = RegularFile::readAll(
        QDir(cacheDirectory).filePath(sessionID + QStringLiteral(".json")), cacheByteLimit);
    if (!bytes) {
        return std::nullopt;
    }
    const auto root = parseObject(*bytes);
    if (!root) {
        return std::nullopt;
    }
    const auto record = objectMember(*root, QStringLiteral("record"));
    const auto identity = record ? objectMember(*record, QStringLiteral("identity")) : std::nullopt;
    const QJsonValue cwd = identity ? identity->value(QStringLiteral("cwd")) : QJsonValue();
    if (!cwd.isString() || cwd.toString().isEmpty()) {
        return std::nullopt;
    }
    CachedMetadata metadata{cwd.toString(), std::nullopt, std::nullopt};
    // `record` is set here: without it cwd would have been undefined and the check above would
    // have returned.
    const auto rows = objectMember(*record, QStringLiteral("rows"));
    if (!rows) {
        return metadata;
    }
    if (const auto title = objectMember(*rows, QStringLiteral("title"))) {
        const QJsonValue value = title->value(QStringLiteral("val"));
        if (value.isString() && !value.toString().isEmpty()) {
            metadata.title = value.toString();
        }
    }
    const auto outline = objectMember(*rows, QStringLiteral("turnOutline"));
    const auto outlineValue = outline ? objectMember(*outline, QStringLiteral("val")) : std::nullopt;
    const QJsonValue turns = outlineValue ? outlineValue->value(QStringLiteral("turns")) : QJsonValue();
    if (turns.isArray()) {
        for (const QJsonValue &turn : turns.toArray()) {
            // A turn that is not an object converts to an empty one, so its prompt is undefined
            // and the turn is passed over.
            const QJsonValue prompt = turn.toObject().value(QStringLiteral("prompt"));
            if (!prompt.isString()) {
                continue;
            }
            // Blank prompts are passed over too; the first one with visible text wins and is cut
            // to 80 characters.
            const QString trimmed = Text::trimmed(prompt.toString());
            if (!trimmed.isEmpty()) {
                metadata.firstPrompt = Text::prefixCharacters(trimmed, 80);
                break;
            }
        }
    }
    return metadata;
}

QDateTime modificationDate(const QFileInfo &log) {
    const QDateTime date = log.lastModified();
    return date.isValid() ? date.toUTC() : distantPast();
}

// Reads one value from the log's header, which is its first non-empty line. At most 32,000
// decompressed bytes are looked at, so a longer header arrives cut, does not parse and gives
// nullopt.
std::optional<QJsonValue> headerValue(const QString &logPath, const QString &key) {
    const QByteArray bytes = ZstdLog::decompress(logPath, ZornSessionReader::headerByteLimit);
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const auto header = parseObject(line);
        // The search ends here whether or not the key was found: a same-named key in a later
        // record must not pass for a header value.
        if (!header || !header->contains(key)) {
            return std::nullopt;
        }
        return header->value(key);
    }
    return std::nullopt;
}

void sortNewestFirst(QList<ZornSessionSnapshot> &sessions, int limit) {
    // Stable, so sessions with equal times keep the order in which they were listed, by project
    // and then by session name.
    std::stable_sort(
        sessions.begin(), sessions.end(),
        [](const ZornSessionSnapshot &a, const ZornSessionSnapshot &b) { return a.updatedAt > b.updatedAt; });
    if (sessions.size() > limit) {
        // The list is cut only after sorting, or newer sessions found late would be lost. qMax
        // keeps a negative limit from reaching resize().
        sessions.resize(qMax(limit, 0));
    }
}

// Only "sha256:" and 64 lower-case hex digits name a stored object; anything else
// could lead out of the store, so it counts as a missing attachment.
std::optional<QString> attachmentDigest(const QString &attachmentId) {
    static const QString prefix = QStringLiteral("sha256:");
    if (!attachmentId.startsWith(prefix)) {
        return std::nullopt;
    }
    const QString digest = attachmentId.mid(prefix.size());
    if (!Text::isSha256Hex(digest)) {
        return std::nullopt;
    }
    return digest;
}

// An image block's stored object, checked for presence and size; its bytes are read
// only for the messages that are returned, so a long log full of images costs
// memory for the last few alone.
struct ImageReference {
    QString digest;
    QString mediaType;
    QString path;
};

// Looks at type and size without opening the file. The result also decides whether a message
// without text counts at all, so it affects message numbers. A file of exactly 12,000,000 bytes
// passes.
bool isAcceptableObject(const QFileInfo &info) {
    return info.isFile() && info.size() <= ZornSessionReader::imageByteLimit;
}

// The same reads over a quickly scanned line and over QJsonDocument's values.
QJsonArray elements(const QJsonValue &value) {
    return value.toArray();
}

// The quick value can be looped over directly and is passed through. For QJsonValue the overload
// above gives an empty array when the value is no array, so a loop over it does nothing.
const JsonLine::Value &elements(const JsonLine::Value &value) {
    return value;
}

// Collects the images of a content array in their order. A block that fails one of the checks is
// skipped alone; the others are still taken.
template <typename Value>
QList<ImageReference> imageReferences(const Value &content, const QString &attachmentsDirectory) {
    QList<ImageReference> images;
    for (const auto &element : elements(content)) {
        // Looping over a QJsonArray yields reference proxies; converting each to Value gives both
        // parsers the same lookups.
        const Value block(element);
        if (block["type"_L1].toString() != "image"_L1) {
            continue;
        }
        const Value attachment = block["attachment"_L1];
        const Value attachmentId = attachment["attachmentId"_L1];
        if (!attachment.isObject() || !attachmentId.isString()) {
            continue;
        }
        const auto digest = attachmentDigest(attachmentId.toString());
        if (!digest) {
            continue;
        }
        // Stored objects are spread over subfolders named after the first two hex digits: a digest
        // starting with "3f" lies in the folder "3f", under its full 64-digit name.
        const QString path = attachmentsDirectory + u'/' + digest->left(2) + u'/' + *digest;
        if (!isAcceptableObject(QFileInfo(path))) {
            continue;
        }
        const Value mediaType = attachment["mediaType"_L1];
        images.append(ImageReference{
            *digest, mediaType.isString() ? mediaType.toString() : QStringLiteral("image/jpeg"), path});
    }
    return images;
}

// The file may have gone or grown since isAcceptableObject() looked at it, so the limit is applied
// again and a failed read costs only this image. Base64 is plain ASCII, so the Latin-1 conversion
// loses nothing.
std::optional<RemoteMessageImage> readImage(const ImageReference &reference) {
    const auto bytes = RegularFile::readAll(reference.path, ZornSessionReader::imageByteLimit);
    if (!bytes) {
        return std::nullopt;
    }
    return RemoteMessageImage{reference.digest, reference.mediaType, QString::fromLatin1(bytes->toBase64())};
}

// "time" counts milliseconds since 1970; a value no date can hold counts as no time.
template <typename Value> std::optional<QDateTime> recordTime(const Value &record) {
    const Value time = record["time"_L1];
    // The bound of 1e16 milliseconds, more than 300,000 years either way, keeps llround() well
    // inside 64 bits. A fraction is rounded: 1500.6 becomes 1501, which is 1.501 seconds after the
    // epoch.
    if (!time.isDouble() || !std::isfinite(time.toDouble()) || std::fabs(time.toDouble()) > 1e16) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(std::llround(time.toDouble()), Qt::UTC);
}

// An array whose every element is an object.
template <typename Value> bool isObjectArray(const Value &value) {
    if (!value.isArray()) {
        return false;
    }
    // An empty array passes, since there is nothing to reject; messageOf() then drops the message
    // for having neither text nor images.
    for (const auto &element : elements(value)) {
        if (!Value(element).isObject()) {
            return false;
        }
    }
    return true;
}

// Takes the "text" of a block whatever its type, and trims only the joined result. Blocks " a ",
// "" and "b" give "a ", an empty line and "b", where assistantText() would give "a" and "b" on two
// lines.
template <typename Value> QString userText(const Value &content) {
    QStringList texts;
    for (const auto &block : elements(content)) {
        const Value text = Value(block)["text"_L1];
        if (text.isString()) {
            texts.append(text.toString());
        }
    }
    return Text::trimmed(texts.join(u'\n'));
}

// Unlike userText(), reads only blocks of type "text", trims each one and leaves out the blank
// ones, so no empty line arises between blocks.
template <typename Value> QString assistantText(const Value &content) {
    QStringList texts;
    for (const auto &element : elements(content)) {
        const Value block(element);
        const Value text = block["text"_L1];
        if (block["type"_L1].toString() != "text"_L1 || !text.isString()) {
            continue;
        }
        const QString trimmed = Text::trimmed(text.toString());
        if (!trimmed.isEmpty()) {
            texts.append(trimmed);
        }
    }
    return texts.join(u'\n');
}

QString cutText(const QString &text) {
    // A text of at most the limit in UTF-16 units has at most that many characters.
    if (text.size() <= ZornSessionReader::textCharacterLimit) {
        return text;
    }
    return Text::prefixCharacters(text, ZornSessionReader::textCharacterLimit);
}

// One user or assistant message of a log line, numbered later.
struct Taken {
    RemoteConversationMessage message;
    // Kept beside the message until messages() knows which ones it returns and loads their files.
    QList<ImageReference> images;
};

// Decides whether a record is a message and builds it without an id. Each record accepted here
// takes up one number in messages(), so a change to these rules shifts the ids of all messages
// that follow.
template <typename Value>
std::optional<Taken> messageOf(const Value &record, const QString &attachmentsDirectory) {
    const Value typeValue = record["type"_L1];
    if (!record.isObject() || !typeValue.isString()) {
        return std::nullopt;
    }
    const QString type = typeValue.toString();
    const Value data = record["data"_L1];
    QString role;
    QString text;
    QList<ImageReference> images;
    if (type == "user/message"_L1) {
        // Looking up a key in a QJsonValue that is no object gives undefined, so the content may
        // be fetched before `data` is checked.
        const Value content = data["content"_L1];
        if (!data.isObject() || !isObjectArray(content)) {
            return std::nullopt;
        }
        text = userText(content);
        images = imageReferences(content, attachmentsDirectory);
        // Runs on the whole text, before cutText(), so a marker beyond the 20,000th character
        // still counts. A message recognised as synthetic is dropped together with its images.
        if ((text.isEmpty() && images.isEmpty()) || ZornSessionReader::isSyntheticUserMessage(text)) {
            return std::nullopt;
        }
        role = QStringLiteral("user");
    } else if (type == "assistant/message"_L1) {
        // Assistant content lies one level deeper than user content, in data.message.content.
        const Value message = data["message"_L1];
        const Value content = message["content"_L1];
        if (!data.isObject() || !message.isObject() || !isObjectArray(content)) {
            return std::nullopt;
        }
        text = assistantText(content);
        images = imageReferences(content, attachmentsDirectory);
        if (text.isEmpty() && images.isEmpty()) {
            return std::nullopt;
        }
        role = QStringLiteral("assistant");
    } else {
        return std::nullopt;
    }
    // A missing or unusable time does not drop the message; it is returned without one.
    return Taken{RemoteConversationMessage{QString(), role, cutText(text), recordTime(record), std::nullopt},
                 std::move(images)};
}

// The message a log line holds, or none for every line that is skipped.
std::optional<Taken> messageOfLine(const QByteArray &line, const QString &attachmentsDirectory) {
    // Only "user/message" and "assistant/message" records are read. Either type
    // spells "message" in the line, literally or with \u escapes; any other line
    // (tool output is most of a log) is skipped without parsing it.
    if (line.isEmpty() || (!line.contains("message") && !line.contains("\\u"))) {
        return std::nullopt;
    }
    // The quick result, even "no message", stands only if the scanner is not undecided after
    // messageOf() has read its values. Otherwise it is thrown away and the line is parsed again in
    // full, as it also is when the quick parse fails.
    if (const auto quick = JsonLine::parse(line)) {
        auto taken = messageOf(quick->root(), attachmentsDirectory);
        if (!quick->undecided()) {
            return taken;
        }
    }
    const auto record = parseObject(line);
    if (!record) {
        return std::nullopt;
    }
    return messageOf(QJsonValue(*record), attachmentsDirectory);
}

// A run of whole lines of a log: where its bytes are, how many messages it
// holds and, for the runs at the end, the last `limit` of them.
struct LineRun {
    // `first` and `end` are byte offsets into the decompressed log, with `end` one past the last
    // byte, so each run starts where the one before ends.
    qsizetype first = 0;
    qsizetype end = 0;
    // Counts all messages of the run, including those no longer held in `last`.
    qsizetype count = 0;
    std::deque<Taken> last;
};

} // namespace

ZornSessionReader::ZornSessionReader(const QString &sessionsDirectory,
                                     const QString &projectionCacheDirectory,
                                     const QString &attachmentsDirectory)
    : m_sessionsDirectory(sessionsDirectory)
    , m_projectionCacheDirectory(projectionCacheDirectory)
    , m_attachmentsDirectory(attachmentsDirectory) {}

// Only builds paths. The folders need not exist: a missing sessions folder simply lists as empty.
ZornSessionReader ZornSessionReader::inHome(const QString &homePath) {
    const QDir home(homePath);
    return ZornSessionReader(home.filePath(QStringLiteral(".zorn/sessions")),
                             home.filePath(QStringLiteral(".zorn/storages/session_projcache/sessions")),
                             home.filePath(QStringLiteral(".zorn/attachments/v1/objects")));
}

// For example, "--Users-me-My~0020App--" becomes "Users-me-My App". The remaining dashes stay, so
// the result is a readable name and not a path.
QString ZornSessionReader::decodedFolderName(const QString &folderName) {
    QString name = folderName;
    if (name.startsWith(QStringLiteral("--"))) {
        name.remove(0, 2);
    }
    if (name.endsWith(QStringLiteral("--"))) {
        name.chop(2);
    }
    return name.replace(QStringLiteral("~0020"), QStringLiteral(" "));
}

QString ZornSessionReader::projectName(const QString &folderName) {
    const QString decoded = decodedFolderName(folderName);
    const QStringList pieces = decoded.split(u'-', Qt::SkipEmptyParts);
    // "--Users-me-app--" splits into "Users", "me" and "app" and gives "app". No pieces are left
    // only when the decoded name is empty or all dashes: "---" decodes to "-" and is returned as
    // that.
    if (!pieces.isEmpty()) {
        return pieces.last();
    }
    return decoded.isEmpty() ? QStringLiteral("Zorn session") : decoded;
}

// The first list must match at the start of the trimmed text, the second matches anywhere in it.
// So a user who mentions "<environment_context>" in mid-sentence is kept, while
// "<compacted-summary>" drops the message wherever it stands. Case matters in both.
bool ZornSessionReader::isSyntheticUserMessage(const QString &text) {
    const QString trimmed = Text::trimmed(text);
    for (const char *prefix : {"<system-reminder>", "Current runtime context. This snapshot",
                               "The available skill catalog changed", "<environment_context>"}) {
        if (trimmed.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    for (const char *part : {"<compacted-summary>", "This is an automatically generated checkpoint",
                             "Time sampled while preparing turn"}) {
        if (trimmed.contains(QLatin1String(part))) {
            return true;
        }
    }
    return false;
}

QList<ZornSessionSnapshot> ZornSessionReader::sessions(int limit) const {
    QList<ZornSessionSnapshot> sessions;
    if (limit <= 0) {
        return sessions;
    }
    const QDir root(m_sessionsDirectory);
    for (const QString &project : visibleEntries(m_sessionsDirectory, QDir::Dirs)) {
        const QString projectPath = root.filePath(project);
        const QString name = projectName(project);
        for (const QString &sessionID : visibleEntries(projectPath, QDir::AllEntries)) {
            if (!sessionID.startsWith(topLevelPrefix)) {
                continue;
            }
            // Plain files among the entries fall out here as well, because no log can lie beneath
            // them.
            const QFileInfo log(projectPath + u'/' + sessionID + u'/' + logFileName);
            if (!log.isFile()) {
                continue;
            }
            const auto metadata = cachedMetadata(m_projectionCacheDirectory, sessionID);
            const QString candidate = metadata && metadata->title ? *metadata->title : name;
            QString title;
            // A title that only repeats the project name tells the reader nothing. In project
            // "app" a cached title " app " is therefore passed over for the first prompt, and
            // without a prompt the session is called "Untitled session".
            if (Text::trimmed(candidate) != name) {
                title = candidate;
            } else if (metadata && metadata->firstPrompt) {
                title = *metadata->firstPrompt;
            } else {
                title = QStringLiteral("Untitled session");
            }
            sessions.append(ZornSessionSnapshot{sessionID, title,
                                                metadata ? metadata->cwd : decodedFolderName(project),
                                                modificationDate(log), false, std::nullopt});
        }
    }
    sortNewestFirst(sessions, limit);
    return sessions;
}

// Walks the same folders as sessions(), but has to decompress the start of every candidate log to
// learn its parent, so the cost follows the number of logs and not `limit`.
QList<ZornSessionSnapshot> ZornSessionReader::subagents(const QString &parentSessionID, int limit) const {
    QList<ZornSessionSnapshot> sessions;
    if (limit <= 0) {
        return sessions;
    }
    const QDir root(m_sessionsDirectory);
    for (const QString &project : visibleEntries(m_sessionsDirectory, QDir::Dirs)) {
        const QString projectPath = root.filePath(project);
        for (const QString &sessionID : visibleEntries(projectPath, QDir::AllEntries)) {
            if (sessionID.startsWith(topLevelPrefix)) {
                continue;
            }
            const QFileInfo log(projectPath + u'/' + sessionID + u'/' + logFileName);
            if (!log.isFile()) {
                continue;
            }
            const auto parent = headerValue(log.filePath(), QStringLiteral("parentSession"));
            if (!parent || !parent->isString() || parent->toString() != parentSessionID) {
                continue;
            }
            // Read only after the parent matched, which spares a cache file read for every other
            // subagent.
            const auto metadata = cachedMetadata(m_projectionCacheDirectory, sessionID);
            sessions.append(ZornSessionSnapshot{
                sessionID, metadata && metadata->title ? *metadata->title : QStringLiteral("Subagent"),
                metadata ? metadata->cwd : decodedFolderName(project), modificationDate(log), true,
                parent->toString()});
        }
    }
    sortNewestFirst(sessions, limit);
    return sessions;
}

// Works in four steps: find the log, cut it into runs, gather the last messages from the end while
// counting the rest, then number them and load their images. An unknown session or an unreadable
// log gives an empty list.
QList<RemoteConversationMessage> ZornSessionReader::messages(const QString &sessionID, int limit) const {
    QList<RemoteConversationMessage> messages;
    // The id becomes a single folder name in the path below. These values would name no folder or
    // a different one, so they are turned away first.
    if (limit <= 0 || sessionID.isEmpty() || sessionID == QStringLiteral(".") ||
        sessionID == QStringLiteral("..") || sessionID.contains(u'/')) {
        return messages;
    }
    QString logPath;
    const QDir root(m_sessionsDirectory);
    for (const QString &project : visibleEntries(m_sessionsDirectory, QDir::AllEntries)) {
        const QString candidate = root.filePath(project) + u'/' + sessionID + u'/' + logFileName;
        // Projects are tried in name order, and the first that holds a log for this id wins.
        if (QFileInfo(candidate).isFile()) {
            logPath = candidate;
            break;
        }
    }
    if (logPath.isEmpty()) {
        return messages;
    }
    // A log that breaks off midway yields the bytes decoded up to that point, so its earlier
    // messages are still read. The lines below are views into this buffer, which must stay
    // unchanged until the parallel reads are done.
    const QByteArray bytes = ZstdLog::decompress(logPath, messageByteLimit);
    // Parsing is most of the work and each line stands alone: the log is cut into
    // runs of whole lines read in parallel. Nothing is kept per line, and messages
    // only from the runs at the end, so memory follows the messages returned, not
    // the number of lines.
    constexpr qsizetype runBytes = 256 * 1024;
    QList<LineRun> runs;
    for (qsizetype first = 0; first < bytes.size();) {
        // Looks for the first newline at least 256 KiB after the start, so no line is split and a
        // very long line just makes its run longer. With 600,000 bytes and newlines at 262,500 and
        // 525,000, the runs are 0 to 262,501, then to 525,001, then to the end.
        qsizetype end = first + runBytes >= bytes.size() ? -1 : bytes.indexOf('\n', first + runBytes);
        end = end < 0 ? bytes.size() : end + 1;
        runs.append(LineRun{first, end, 0, {}});
        first = end;
    }
    const QString attachments = m_attachmentsDirectory;
    // Calls `visit` with each message of the run, in order.
    const auto forEachMessage = [&bytes, &attachments](const LineRun &run, auto visit) {
        for (qsizetype start = run.first; start < run.end;) {
            qsizetype end = bytes.indexOf('\n', start);
            // Every run but the last ends with its own newline; this covers a final line that has
            // none.
            if (end < 0 || end > run.end) {
                end = run.end;
            }
            if (end > start) {
                // A view of the line, not a copy: the log may be tens of megabytes.
                const QByteArray line = QByteArray::fromRawData(bytes.constData() + start, end - start);
                if (auto taken = messageOfLine(line, attachments)) {
                    visit(std::move(*taken));
                }
            }
            start = end + 1;
        }
    };
    // From the end, a batch of runs at a time: each keeps at most its last `limit`
    // messages until `limit` are found; the runs before are only counted.
    std::deque<Taken> last;
    qsizetype total = 0;
    // With 8 threads a batch is 16 runs, about 4 MiB of log. It must be at least 1, or `end` would
    // never move and the loop below would not finish.
    const qsizetype batch = qMax(1, QThreadPool::globalInstance()->maxThreadCount()) * 2;
    qsizetype end = runs.size();
    while (end > 0 && qsizetype(last.size()) < limit) {
        const qsizetype begin = qMax<qsizetype>(0, end - batch);
        // Each call changes only its own LineRun, so no lock is needed, and blockingMap() returns
        // after all calls are done, so the locals captured by reference outlive their use.
        QtConcurrent::blockingMap(runs.begin() + begin, runs.begin() + end,
                                  [&forEachMessage, limit](LineRun &run) {
                                      forEachMessage(run, [&run, limit](Taken &&taken) {
                                          ++run.count;
                                          run.last.push_back(std::move(taken));
                                          // With a limit of 3 and five messages in the run, the
                                          // last three stay while `count` reaches 5.
                                          if (qsizetype(run.last.size()) > limit) {
                                              run.last.pop_front();
                                          }
                                      });
                                  });
        // Goes from the newest run to the oldest and through each from back to front; adding at
        // the front restores log order. With a limit of 3 and runs holding 1, 2 and 3, 4, it adds
        // 4, 3, 2 and ends with 2, 3, 4.
        for (qsizetype i = end - 1; i >= begin; --i) {
            total += runs[i].count;
            for (auto taken = runs[i].last.rbegin(); taken != runs[i].last.rend(); ++taken) {
                if (qsizetype(last.size()) == limit) {
                    // Leaves only the inner loop, so the counts of the older runs in this batch
                    // still go into `total`.
                    break;
                }
                last.push_front(std::move(*taken));
            }
            runs[i].last.clear();
        }
        end = begin;
    }
    // These earlier runs are parsed only for their counts, because an id must not depend on
    // `limit`. If the loop above reached the start, `end` is 0 and there is nothing to do.
    QtConcurrent::blockingMap(runs.begin(), runs.begin() + end, [&forEachMessage](LineRun &run) {
        forEachMessage(run, [&run](Taken &&) { ++run.count; });
    });
    for (qsizetype i = 0; i < end; ++i) {
        total += runs[i].count;
    }
    // Skipped lines do not count: every message is numbered by the messages before it.
    qsizetype number = total - qsizetype(last.size());
    for (Taken &taken : last) {
        taken.message.id =
            (taken.message.role == QStringLiteral("user") ? QStringLiteral("u-") : QStringLiteral("a-")) +
            QString::number(number++);
    }
    for (Taken &entry : last) {
        RemoteConversationMessage message = std::move(entry.message);
        QList<RemoteMessageImage> images;
        for (const ImageReference &reference : entry.images) {
            // An image that cannot be read now is left out, but its message stays, even without
            // text: its number is already given.
            if (auto image = readImage(reference)) {
                images.append(std::move(*image));
            }
        }
        // With no image loaded, the field is left as messageOf() set it instead of receiving an
        // empty list.
        if (!images.isEmpty()) {
            message.images = std::move(images);
        }
        messages.append(std::move(message));
    }
    return messages;
}
