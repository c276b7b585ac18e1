#pragma once

#include <QStringView>

// Release versions compared the way people read them: runs of decimal digits
// by their value, every other character by its code, case-sensitively; when one
// text is a prefix of the other the longer one is greater. 1.10 > 1.9, 1.2.1 > 1.2.
namespace VersionOrder {

// Negative, zero or positive as `left` is older than, equal to or newer than `right`.
int compare(QStringView left, QStringView right);

} // namespace VersionOrder
