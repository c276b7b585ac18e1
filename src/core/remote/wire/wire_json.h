#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The JSON form shared by the remote records: dates as seconds since
// 2001-01-01 00:00:00 UTC, UUIDs as upper-case 8-4-4-4-12 text, absent optional
// members left out, compact bytes.
namespace WireJson {

// Compact bytes of the object (no white space).
QByteArray encode(const QJsonObject &object);
// The object the bytes hold; none when they are not JSON or not an object.
std::optional<QJsonObject> decodeObject(const QByteArray &bytes);

// Standard Base64, strictly: only the 64-letter alphabet, length a multiple of
// four, "=" only as one or two final padding letters. White space is an error.
std::optional<QByteArray> decodeStrictBase64(const QString &text);

// Reads members of one object by the remote records' rules: a required member
// that is missing or null, or any member of the wrong JSON type, marks the
// whole value unreadable; an optional member that is missing or null is absent.
class ObjectReader {
public:
    explicit ObjectReader(const QJsonObject &object)
        : m_object(object) {}

    QString text(const QString &name);
    std::optional<QString> optionalText(const QString &name);
    QDateTime date(const QString &name);
    QUuid uuid(const QString &name);
    std::optional<QStringList> optionalTextList(const QString &name);

    bool ok() const { return m_ok; }

private:
    std::optional<QJsonValue> present(const QString &name, bool required);

    QJsonObject m_object;
    bool m_ok = true;
};

// Writers of the shared forms.
QJsonValue dateValue(const QDateTime &instant);
QJsonValue uuidValue(const QUuid &uuid);
QJsonArray textArray(const QStringList &texts);

} // namespace WireJson
