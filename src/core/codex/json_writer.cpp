/*
 * Serialises a JSON value by walking it depth first and appending bytes to one shared buffer.
 * compact() starts the walk in write(), which calls itself for array elements and object members
 * and hands numbers to writeNumber() and texts to appendString(). A number that cannot be
 * expressed makes each level return false at once, and compact() then drops the partly filled
 * buffer.
 */
#include "codex/json_writer.h"

#include "platform/text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace JsonWriter {

namespace {

// The buffer of 64 is ample: a 64-bit integer needs at most 20 characters and a shortest-form
// double at most 24, so the to_chars results need no error check.
bool writeNumber(const QJsonValue &value, QByteArray &out) {
    char buffer[64];
    // Qt keeps integers it was given as integers; write those exactly.
    const QVariant variant = value.toVariant();
    // Going through double would round integers above 2^53: 9007199254740993 would come out as
    // 9007199254740992.
    if (variant.userType() == QMetaType::LongLong || variant.userType() == QMetaType::Int) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, variant.toLongLong());
        out.append(buffer, result.ptr - buffer);
        return true;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number)) {
        return false;
    }
    // Shortest text that reads back as the same double; integral values have no fraction.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number == 0.0 ? 0.0 : number);
    out.append(buffer, result.ptr - buffer);
    return true;
}

// On false, `out` keeps whatever was appended before the failure, so a caller must discard it.
bool write(const QJsonValue &value, QByteArray &out) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return true;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return true;
    case QJsonValue::Double:
        return writeNumber(value, out);
    case QJsonValue::String:
        appendString(out, value.toString());
        return true;
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue &element : value.toArray()) {
            if (!first) {
                out.append(',');
            }
            first = false;
            if (!write(element, out)) {
                return false;
            }
        }
        out.append(']');
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // UTF-16 order differs from scalar order: U+1F600 starts with the surrogate D83D and would
        // sort before U+FF5E, although its scalar value is higher.
        std::sort(keys.begin(), keys.end(), Text::scalarLess);
        out.append('{');
        bool first = true;
        for (const QString &key : keys) {
            if (!first) {
                out.append(',');
            }
            first = false;
            appendString(out, key);
            out.append(':');
            if (!write(object.value(key), out)) {
                return false;
            }
        }
        out.append('}');
        return true;
    }
    }
    return false;
}

} // namespace

void appendString(QByteArray &out, const QString &text) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative,
        // pass the `< 0x20` test and index outside `hex`.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0x0F]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

std::optional<QByteArray> compact(const QJsonValue &value) {
    QByteArray out;
    if (!write(value, out)) {
        return std::nullopt;
    }
    return out;
}

} // namespace JsonWriter
