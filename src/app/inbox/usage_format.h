#pragma once

#include <QString>

#include <optional>

// Numbers and titles of the usage popover.
namespace UsageFormat {

// The used share as ring progress, held within 0…1.
double progress(double usedPercent);
// Shortest decimal text that reads back as the same double, with ".0" after whole numbers.
QString percentNumber(double usedPercent);
// Title of one usage window by its length in minutes, in the given language.
QString windowTitle(std::optional<qint64> windowDurationMins, bool mandarin);

} // namespace UsageFormat
