/*
 * Holds the JSON helpers that the wire records share. A record's fromJson reads its members
 * through one ObjectReader, which notes any failure in m_ok and returns a default value, so the
 * record must ask ok() before it uses what it read. decodeObject comes before that step, and
 * encode and the value functions serve the way out.
 */
#include "remote/wire/wire_json.h"

#include "codex/json_writer.h"
#include "platform/json_decode.h"
#include "platform/uuid.h"
#include "remote/wire/wire_date.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace WireJson {

namespace {

bool isBase64Letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

} // namespace

QByteArray encode(const QJsonObject &object) {
    // Only non-finite numbers fail, and no record holds one (dates are checked on the way in).
    return JsonWriter::compact(object).value_or(QByteArrayLiteral("{}"));
}

std::optional<QJsonObject> decodeObject(const QByteArray &bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is not an object, such as an array, is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<QByteArray> decodeStrictBase64(const QString &text) {
    const qsizetype size = text.size();
    // Padding is mandatory: "TQ==" passes and "TQ" does not. An empty text passes and decodes to
    // no bytes.
    if (size % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'=') {
            // "=" may stand only in the last two places: in "T===" the one at index 1 is below 4 -
            // 2 and is refused.
            if (i < size - 2) {
                return std::nullopt;
            }
            ++padding;
            continue;
        }
        // Nothing may follow padding, so "TQ=A" is refused. So are white space and the URL-safe
        // letters "-" and "_".
        if (padding > 0 || !isBase64Letter(c)) {
            return std::nullopt;
        }
    }
    // Every character is known to be ASCII by now, so toLatin1 loses nothing.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

// The methods here only ever set m_ok to false, so an early failure is not covered up by later
// successful reads.
std::optional<QJsonValue> ObjectReader::present(const QString &name, bool required) {
    auto value = JsonDecode::member(m_object, name);
    if (!value && required) {
        m_ok = false;
    }
    return value;
}

QString ObjectReader::text(const QString &name) {
    const auto value = present(name, true);
    if (value && !value->isString()) {
        m_ok = false;
    }
    // A value of another type gives an empty string here, with the failure already noted.
    return value ? value->toString() : QString();
}

std::optional<QString> ObjectReader::optionalText(const QString &name) {
    const auto value = present(name, false);
    if (!value) {
        return std::nullopt;
    }
    // Absence is no failure, but a present value of the wrong type is.
    if (!value->isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toString();
}

QDateTime ObjectReader::date(const QString &name) {
    const auto value = present(name, true);
    if (!value) {
        return {};
    }
    const auto instant = WireDate::fromJson(*value);
    if (!instant) {
        m_ok = false;
        return {};
    }
    return *instant;
}

QUuid ObjectReader::uuid(const QString &name) {
    const auto value = present(name, true);
    if (!value) {
        return {};
    }
    const auto uuid = value->isString() ? Uuid::parse(value->toString()) : std::nullopt;
    if (!uuid) {
        m_ok = false;
        return {};
    }
    return *uuid;
}

// One element that is not a string fails the whole list. An empty array gives a present, empty
// list, unlike an absent member.
std::optional<QStringList> ObjectReader::optionalTextList(const QString &name) {
    const auto value = present(name, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isArray()) {
        m_ok = false;
        return std::nullopt;
    }
    QStringList texts;
    for (const QJsonValue &element : value->toArray()) {
        if (!element.isString()) {
            m_ok = false;
            return std::nullopt;
        }
        texts.append(element.toString());
    }
    return texts;
}

// Gives seconds with a fraction: 1500 ms after the start of 2001 UTC becomes 1.5.
QJsonValue dateValue(const QDateTime &instant) {
    return WireDate::referenceSeconds(instant);
}

QJsonValue uuidValue(const QUuid &uuid) {
    return Uuid::format(uuid);
}

QJsonArray textArray(const QStringList &texts) {
    return QJsonArray::fromStringList(texts);
}

} // namespace WireJson
