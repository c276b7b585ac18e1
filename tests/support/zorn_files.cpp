/*
 * Produces session logs, cache files and attachments as fixtures on disk. The line and block
 * builders return JSON pieces, which writeLog joins and compresses before writeRawLog places them
 * at the session's path; the cache and attachment writers build their own paths. The raw variants
 * take bytes unchanged, so a test can supply content the builders would not produce. File writing,
 * dating and compression abort the process on failure, so callers have no error to check.
 */
#include "support/zorn_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <zstd.h>

namespace ZornFiles {

namespace {

// Creates missing parent folders and replaces an existing file. A short write counts as failure
// too, and the file is closed on return.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QString logPath(const QString &home, const QString &project, const QString &sessionID) {
    return home + QStringLiteral("/.zorn/sessions/") + project + u'/' + sessionID +
           QStringLiteral("/session.v4.jsonl.zstd");
}

// Compact output has no line breaks, since those inside strings are escaped, so one object stays
// one log line.
QByteArray line(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray compress(const QByteArray &bytes) {
    // The bound is the worst-case compressed size, so one call is enough for any input, including
    // an empty one; the buffer is cut to the real size afterwards.
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(bytes.size()))), Qt::Uninitialized);
    const size_t size =
        ZSTD_compress(out.data(), size_t(out.size()), bytes.constData(), size_t(bytes.size()), 1);
    // Errors come back in the same size_t as the length, so this check must precede the resize.
    if (ZSTD_isError(size)) {
        qFatal("zstd: %s", ZSTD_getErrorName(size));
    }
    out.resize(qsizetype(size));
    return out;
}

void setModified(const QString &path, const QDateTime &modified) {
    QFile file(path);
    // ReadWrite keeps the contents, where WriteOnly alone would truncate them. The file must be
    // open for setFileTime to work.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime)) {
        qFatal("cannot date %s", qPrintable(path));
    }
}

QString writeRawLog(const QString &home, const QString &project, const QString &sessionID,
                    const QByteArray &bytes, const QDateTime &modified) {
    const QString path = logPath(home, project, sessionID);
    writeFile(path, bytes);
    // Dating follows the write, which would otherwise set the time anew. The default QDateTime is
    // invalid and leaves the time of writing.
    if (modified.isValid()) {
        setModified(path, modified);
    }
    return path;
}

QString writeLog(const QString &home, const QString &project, const QString &sessionID,
                 const QList<QByteArray> &lines, const QDateTime &modified) {
    QByteArray text;
    for (const QByteArray &l : lines) {
        // Lines "a" and "b" become "a\nb\n", and the whole text is then compressed in one go. An
        // empty list still gives a log file, holding compressed empty text.
        text += l + '\n';
    }
    return writeRawLog(home, project, sessionID, compress(text), modified);
}

void writeCacheBytes(const QString &home, const QString &sessionID, const QByteArray &bytes) {
    writeFile(home + QStringLiteral("/.zorn/storages/session_projcache/sessions/") + sessionID +
                  QStringLiteral(".json"),
              bytes);
}

void writeCache(const QString &home, const QString &sessionID, const QString &cwd,
                const std::optional<QString> &title, const QStringList &prompts) {
    QJsonObject rows;
    // Tests presence, not content: an empty title still gets a row. With neither title nor
    // prompts, "rows" is written as an empty object.
    if (title) {
        rows.insert(QStringLiteral("title"), QJsonObject{{QStringLiteral("val"), *title}});
    }
    if (!prompts.isEmpty()) {
        QJsonArray turns;
        for (const QString &prompt : prompts) {
            turns.append(QJsonObject{{QStringLiteral("prompt"), prompt}});
        }
        // A single prompt "a" ends up as {"turnOutline":{"val":{"turns":[{"prompt":"a"}]}}}, in
        // the order the prompts were given.
        rows.insert(QStringLiteral("turnOutline"),
                    QJsonObject{{QStringLiteral("val"), QJsonObject{{QStringLiteral("turns"), turns}}}});
    }
    const QJsonObject record{{QStringLiteral("identity"), QJsonObject{{QStringLiteral("cwd"), cwd}}},
                             {QStringLiteral("rows"), rows}};
    writeCacheBytes(home, sessionID, line(QJsonObject{{QStringLiteral("record"), record}}));
}

QString writeAttachment(const QString &home, const QByteArray &bytes) {
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // The first two hex digits name a subfolder: digest "ab12…" goes to objects/ab/ab12…. Equal
    // bytes share one path, so storing them again rewrites the same file.
    writeFile(home + QStringLiteral("/.zorn/attachments/v1/objects/") + digest.left(2) + u'/' + digest,
              bytes);
    return QStringLiteral("sha256:") + digest;
}

QByteArray header(const std::optional<QString> &parentSession) {
    QJsonObject object{{QStringLiteral("version"), 4}};
    // Without a parent the key is left out altogether, not written as null.
    if (parentSession) {
        object.insert(QStringLiteral("parentSession"), *parentSession);
    }
    return line(object);
}

QByteArray userMessage(const QJsonArray &content, const QJsonValue &time) {
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("user/message")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("content"), content}}}};
    // The default argument is a null QJsonValue, which is not undefined, so it is written as
    // "time":null. Pass QJsonValue::Undefined to leave the key out.
    if (!time.isUndefined()) {
        object.insert(QStringLiteral("time"), time);
    }
    return line(object);
}

// Content sits one level deeper than in userMessage: under data.message.content instead of
// data.content. The time follows the same rule.
QByteArray assistantMessage(const QJsonArray &content, const QJsonValue &time) {
    QJsonObject object{
        {QStringLiteral("type"), QStringLiteral("assistant/message")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), content}}}}}};
    if (!time.isUndefined()) {
        object.insert(QStringLiteral("time"), time);
    }
    return line(object);
}

QJsonObject textBlock(const QString &text) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

// The ID is stored as given, without checking that such an attachment exists, so a test can also
// refer to one that was not written.
QJsonObject imageBlock(const QString &attachmentId, const std::optional<QString> &mediaType) {
    QJsonObject attachment{{QStringLiteral("attachmentId"), attachmentId}};
    if (mediaType) {
        attachment.insert(QStringLiteral("mediaType"), *mediaType);
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("attachment"), attachment}};
}

} // namespace ZornFiles
