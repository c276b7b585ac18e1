#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// UUIDs as the application writes them: 8-4-4-4-12 hex digits, upper case, no braces.
namespace Uuid {

// Accepts exactly 8-4-4-4-12 hex digits in either case; anything else (braces, spaces) is none.
std::optional<QUuid> parse(const QString &text);
QString format(const QUuid &uuid);
QUuid create();

} // namespace Uuid
