/*
 * Turns names into file names without slashes, spaces or a leading dot, and back. Writing a record
 * goes through escape() and adds the suffix; reading a folder goes the other way, first dropping
 * what sync tools leave behind, then accepting a name only if escaping it again gives the same
 * text. A file name therefore stands for at most one record.
 */
#include "platform/cloud/cloud_file_name.h"

#include <QByteArray>

namespace {

const QString recordSuffix = QStringLiteral(".record");

bool keptAsIs(char c, bool first) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || (c == '.' && !first);
}

// Names that file-sync tools give to files in transit or to conflict copies.
bool isSyncToolName(const QString &name) {
    return name.startsWith(u'.') || name.startsWith(u'~') || name.endsWith(QStringLiteral(".tmp")) ||
           name.endsWith(QStringLiteral(".part")) || name.endsWith(QStringLiteral(".partial")) ||
           name.contains(QStringLiteral(".sync-conflict-")) ||
           name.contains(QStringLiteral("conflicted copy"), Qt::CaseInsensitive);
}

} // namespace

namespace CloudFileName {

QString escape(const QString &name) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // ".a b" becomes "%2Ea%20b": the dot is escaped only because it is at index 0.
        if (keptAsIs(c, i == 0)) {
            out.append(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xF]);
        }
    }
    return QString::fromLatin1(out);
}

std::optional<QString> unescape(const QString &fileName) {
    const QByteArray raw = fileName.toUtf8();
    QByteArray utf8;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            utf8.append(raw[i]);
            continue;
        }
        if (i + 2 >= raw.size()) {
            return std::nullopt;
        }
        bool ok = false;
        const int byte = raw.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
        utf8.append(char(byte));
        i += 2;
    }
    const QString name = QString::fromUtf8(utf8);
    // Refuses other spellings of a name: "%41" decodes to "A", which escapes to "A" and not to
    // "%41". Lower-case hex digits fail the same way.
    if (name.isEmpty() || escape(name) != fileName) {
        return std::nullopt;
    }
    return name;
}

QString recordFile(const QString &recordName) {
    return escape(recordName) + recordSuffix;
}

std::optional<QString> recordName(const QString &fileName) {
    // A conflict copy such as "a.sync-conflict-1.record" would survive the round trip in
    // unescape(), so it has to be refused by its name first.
    if (isSyncToolName(fileName) || !fileName.endsWith(recordSuffix)) {
        return std::nullopt;
    }
    return unescape(fileName.chopped(recordSuffix.size()));
}

} // namespace CloudFileName
