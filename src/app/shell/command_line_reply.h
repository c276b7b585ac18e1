#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program prints instead of starting: the switches for "--help", the version for
// "--version". None when the arguments (the program's name first) ask for neither.
std::optional<QString> commandLineReply(const QStringList &arguments);
