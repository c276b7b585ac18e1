/*
 * Finds the session files of a task and pulls conversation text out of their JSON lines.
 * candidateFiles() walks the sessions folder and orders the matches; latestAssistantText() tries
 * them in turn through lastAssistantText(), while messages() uses only the first. Both readers
 * pass the bytes through lineObjects() and messageItem(), which drop what does not have the
 * expected shape, so a half-written line costs that line and not the whole file.
 */
#include "remote/codex_session_reply_reader.h"

#include "platform/app_paths.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Limits what a reply lookup loads from one file; messages() is not bound by it and goes through
// the whole file.
constexpr qint64 replyTailBytes = 2'000'000;
constexpr qsizetype textLimit = 20'000;

struct Candidate {
    QString path;
    // Empty when the file system gives no valid date; such files sort last.
    std::optional<QDateTime> modified;
};

// The objects of a session file's lines, in file order; broken lines are passed over.
QList<QJsonObject> lineObjects(const QByteArray &bytes) {
    QList<QJsonObject> objects;
    // JSON escapes line breaks inside strings, so a raw newline byte can only separate objects. A
    // carriage return left at the end counts as JSON whitespace and does no harm.
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            objects.append(document.object());
        }
    }
    return objects;
}

// A missing, non-string or unparseable timestamp gives none; the callers keep such lines and treat
// them as undated.
std::optional<QDateTime> lineTimestamp(const QJsonObject &line) {
    const QJsonValue value = line.value(QStringLiteral("timestamp"));
    return value.isString() ? CodexSessionReplyReader::parseTimestamp(value.toString()) : std::nullopt;
}

struct MessageItem {
    QString role;
    QJsonArray content;
};

// A "response_item" line holding a "message" payload with a content array of objects.
std::optional<MessageItem> messageItem(const QJsonObject &line) {
    if (line.value(QStringLiteral("type")).toString() != QLatin1String("response_item")) {
        return std::nullopt;
    }
    const QJsonValue payloadValue = line.value(QStringLiteral("payload"));
    if (!payloadValue.isObject()) {
        return std::nullopt;
    }
    const QJsonObject payload = payloadValue.toObject();
    const QJsonValue type = payload.value(QStringLiteral("type"));
    const QJsonValue role = payload.value(QStringLiteral("role"));
    const QJsonValue content = payload.value(QStringLiteral("content"));
    if (!type.isString() || type.toString() != QLatin1String("message") || !role.isString() ||
        !content.isArray()) {
        return std::nullopt;
    }
    const QJsonArray parts = content.toArray();
    // One part that is not an object rejects the whole message. An empty array passes, and the
    // callers then drop the message for having no content.
    if (!std::all_of(parts.begin(), parts.end(), [](const QJsonValue &part) { return part.isObject(); })) {
        return std::nullopt;
    }
    return MessageItem{role.toString(), parts};
}

// Accepts only inline base64 images. "data:image/png;base64,AAAA" splits at the first comma into
// the type "image/png" and the data "AAAA"; the data is not checked for being valid base64. A URL
// without a comma or without ";base64" before it gives none.
std::optional<RemoteMessageImage> imageOf(const QJsonObject &part, const QString &role, qsizetype count) {
    const QJsonValue url = part.value(QStringLiteral("image_url"));
    if (part.value(QStringLiteral("type")).toString() != QLatin1String("input_image") || !url.isString()) {
        return std::nullopt;
    }
    const QString text = url.toString();
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    QString header = text.left(comma);
    if (!header.contains(QLatin1String(";base64"))) {
        return std::nullopt;
    }
    header.remove(QStringLiteral("data:"));
    header.remove(QStringLiteral(";base64"));
    // The count is the index of the message in the list being built. The random UUID keeps several
    // images of one message apart, but it also makes the id differ on every read, so it cannot
    // match images between calls.
    return RemoteMessageImage{role + u'-' + QString::number(count) + QStringLiteral("-img-") +
                                  Uuid::format(Uuid::create()),
                              header, text.mid(comma + 1)};
}

} // namespace

CodexSessionReplyReader::CodexSessionReplyReader(QString sessionsDirectory)
    : m_sessionsDirectory(std::move(sessionsDirectory)) {}

QString CodexSessionReplyReader::defaultSessionsDirectory() {
    return AppPaths::codexHome() + QStringLiteral("/sessions");
}

QStringList CodexSessionReplyReader::candidateFiles(const QString &threadID) const {
    // Rejects anything but a UUID before the disk is touched, so an empty or short string cannot
    // match by suffix.
    if (!Uuid::parse(threadID)) {
        return {};
    }
    const QString id = threadID.toLower();
    QList<Candidate> found;
    QStringList folders{m_sessionsDirectory};
    while (!folders.isEmpty()) {
        const QDir folder(folders.takeFirst());
        // Without QDir::Hidden, hidden files and folders are neither listed nor entered.
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QStringList subfolders;
        for (const QFileInfo &entry : entries) {
            // Links are neither followed nor returned, so the walk stays below the sessions folder
            // and cannot run in circles.
            if (entry.isSymLink()) {
                continue;
            }
            if (entry.isDir()) {
                subfolders.append(entry.filePath());
                continue;
            }
            const QString name = entry.fileName();
            if (!name.endsWith(QLatin1String(".jsonl"), Qt::CaseSensitive)) {
                continue;
            }
            // The id is the last 36 characters before the extension, on its own or after a "-".
            const QString stem = name.chopped(6).toLower();
            // The size comparison must come before at(): when the name is just the id, the index
            // would be -1. A name such as "x" directly followed by the id is refused for lack of
            // the "-".
            if (!stem.endsWith(id) ||
                (stem.size() > id.size() && stem.at(stem.size() - id.size() - 1) != u'-')) {
                continue;
            }
            struct stat status {};
            // lstat looks at the entry itself, so a path that has become a link since the listing
            // is dropped here.
            if (::lstat(QFile::encodeName(entry.filePath()).constData(), &status) != 0 ||
                !S_ISREG(status.st_mode)) {
                continue;
            }
            const QDateTime modified = entry.lastModified();
            found.append(
                Candidate{entry.filePath(), modified.isValid() ? std::optional(modified) : std::nullopt});
        }
        // Depth-first in name order, so equal dates keep a stable order.
        folders = subfolders + folders;
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
        // Dated files go before undated ones, and two undated files compare as equal. The sort
        // needs this consistent order; comparing empty dates directly would break it.
        if (!b.modified) {
            return a.modified.has_value();
        }
        return a.modified && *a.modified > *b.modified;
    });
    QStringList paths;
    for (const Candidate &candidate : found) {
        paths.append(candidate.path);
    }
    return paths;
}

std::optional<QString>
CodexSessionReplyReader::latestAssistantText(const QString &threadID,
                                             const std::optional<QDateTime> &after) const {
    for (const QString &path : candidateFiles(threadID)) {
        // Files are ranked by modification date, not by the times inside them, so the first file
        // with a qualifying reply decides.
        if (auto text = lastAssistantText(path, after)) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<QString> CodexSessionReplyReader::lastAssistantText(const QString &filePath,
                                                                  const std::optional<QDateTime> &after) {
    QFile file;
    if (!RegularFile::openInto(file, filePath)) {
        return std::nullopt;
    }
    const qint64 size = file.size();
    if (size <= 0) {
        return std::nullopt;
    }
    const qint64 length = std::min(size, replyTailBytes);
    // For a file of 5,000,000 bytes this starts at 3,000,000, usually in the middle of a line.
    // That fragment does not parse as an object and lineObjects() drops it. Smaller files are read
    // from 0.
    file.seek(size - length);
    const QByteArray tail = file.readAll();
    if (tail.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> latest;
    for (const QJsonObject &line : lineObjects(tail)) {
        if (after) {
            const auto timestamp = lineTimestamp(line);
            // A line stamped exactly at the limit still counts, and so does a line without a
            // readable timestamp.
            if (timestamp && *timestamp < *after) {
                continue;
            }
        }
        const auto item = messageItem(line);
        if (!item || item->role != QLatin1String("assistant")) {
            continue;
        }
        QStringList texts;
        for (const QJsonValue &part : item->content) {
            const QJsonValue text = part.toObject().value(QStringLiteral("text"));
            if (text.isString() && !text.toString().isEmpty()) {
                texts.append(text.toString());
            }
        }
        // Trimmed only after joining, so spacing inside and between the parts survives; messages()
        // trims each part instead.
        const QString joined = Text::trimmed(texts.join(u'\n'));
        if (!joined.isEmpty()) {
            // Each later reply overwrites the earlier one, so the last in file order wins, not the
            // one with the highest timestamp. A blank reply does not erase the one before it.
            latest = Text::prefixCharacters(joined, textLimit);
        }
    }
    return latest;
}

QList<RemoteConversationMessage> CodexSessionReplyReader::messages(const QString &threadID,
                                                                   qsizetype limit) const {
    const QStringList files = candidateFiles(threadID);
    if (files.isEmpty() || limit <= 0) {
        return {};
    }
    QFile file;
    // There is no fallback to an older file: if the newest cannot be opened, the list is empty.
    if (!RegularFile::openInto(file, files.first())) {
        return {};
    }
    QByteArray bytes;
    if (const uchar *mapped = file.map(0, file.size())) {
        // The array borrows the mapped memory without copying. The mapping lasts no longer than
        // the file object, so file must stay declared before bytes and remain alive while they are
        // parsed.
        bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
    } else {
        bytes = file.readAll();
    }
    QList<RemoteConversationMessage> list;
    for (const QJsonObject &line : lineObjects(bytes)) {
        const auto item = messageItem(line);
        if (!item || (item->role != QLatin1String("user") && item->role != QLatin1String("assistant"))) {
            continue;
        }
        QStringList texts;
        QList<RemoteMessageImage> images;
        for (const QJsonValue &partValue : item->content) {
            const QJsonObject part = partValue.toObject();
            const QJsonValue text = part.value(QStringLiteral("text"));
            if (text.isString()) {
                const QString trimmed = Text::trimmed(text.toString());
                if (!trimmed.isEmpty()) {
                    texts.append(trimmed);
                }
            }
            // Passes the index this message will get if it is kept, the same number its own id
            // starts with.
            if (auto image = imageOf(part, item->role, list.size())) {
                images.append(std::move(*image));
            }
        }
        const QString text = texts.join(u'\n');
        // A message with only images is kept with an empty text.
        if (text.isEmpty() && images.isEmpty()) {
            continue;
        }
        // Drops user entries that are wrapped in angle brackets as a whole, such as "<a>b</a>",
        // even when they carry images. "<b> is a tag" does not end in a bracket and stays.
        if (item->role == QLatin1String("user") && text.startsWith(u'<') && text.endsWith(u'>')) {
            continue;
        }
        // Ids are numbered before the list is cut to the limit, so they give the position in the
        // whole file and stay the same when lines are appended. With five messages and a limit of
        // 2, the ids left start with 3 and 4.
        list.append(RemoteConversationMessage{QString::number(list.size()) + u'-' + item->role, item->role,
                                              Text::prefixCharacters(text, textLimit), lineTimestamp(line),
                                              images.isEmpty() ? std::nullopt : std::optional(images)});
    }
    if (list.size() > limit) {
        list.remove(0, list.size() - limit);
    }
    return list;
}

// Matches the whole text against one pattern, checks the ranges and converts the result to UTC. A
// fraction is padded or cut to three digits: ".5" becomes 500 ms and ".1239" becomes 123 ms.
std::optional<QDateTime> CodexSessionReplyReader::parseTimestamp(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // The pattern only ensures digits, so February 30 or hour 24 is caught here. A leap second
    // written as 60 is refused too.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // Milliseconds are the finest a date holds here; further digits are cut off.
    const int ms =
        match.captured(7).isEmpty() ? 0 : (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    int offsetSeconds = 0;
    // Without a "Z" the pattern guarantees a sign, hours and minutes, so the three groups below
    // are filled.
    if (match.captured(8).isEmpty()) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime local(date, QTime(hour, minute, second, ms), Qt::UTC);
    // The offset is subtracted to reach UTC: 12:00 with "-05:30" has an offset of -19800 seconds
    // and becomes 17:30.
    return local.addSecs(-offsetSeconds);
}
