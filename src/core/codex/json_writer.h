#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// Byte-exact JSON for the lines sent to the Codex app-server: compact (no spaces
// or line breaks), object members in ascending key order (Unicode scalar order),
// "/" written as "\/", integers written as integers and other doubles in their
// shortest round-trip form. Members a caller leaves out of an object are absent
// on the wire; nothing is ever written as null unless the value is null.
namespace JsonWriter {

// Appends the text as a JSON string in the same escaped form.
void appendString(QByteArray &out, const QString &text);
// Empty when the value holds a number JSON cannot express (NaN, infinity).
std::optional<QByteArray> compact(const QJsonValue &value);

} // namespace JsonWriter
