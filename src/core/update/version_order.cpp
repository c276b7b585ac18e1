/*
 * Orders two version texts by walking both at once: where both stand at a digit, the whole runs
 * are weighed as numbers, otherwise single characters are compared, and the first difference
 * decides.
 */
#include "update/version_order.h"

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Compares two digit runs by value without converting them (runs may be longer than any integer).
int compareDigitRuns(QStringView left, QStringView right) {
    // One digit is kept, so "000" becomes "0" and "007" equals "7".
    while (left.size() > 1 && left.front() == u'0') {
        left = left.mid(1);
    }
    while (right.size() > 1 && right.front() == u'0') {
        right = right.mid(1);
    }
    // Without leading zeros the longer run is the larger number; at equal length, text order is
    // numeric order.
    if (left.size() != right.size()) {
        return left.size() < right.size() ? -1 : 1;
    }
    return left.compare(right);
}

} // namespace

namespace VersionOrder {

int compare(QStringView left, QStringView right) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            qsizetype endLeft = i;
            while (endLeft < left.size() && isDigit(left[endLeft])) {
                ++endLeft;
            }
            qsizetype endRight = j;
            while (endRight < right.size() && isDigit(right[endRight])) {
                ++endRight;
            }
            const int order = compareDigitRuns(left.mid(i, endLeft - i), right.mid(j, endRight - j));
            if (order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = endLeft;
            j = endRight;
            continue;
        }
        if (left[i] != right[j]) {
            return left[i].unicode() < right[j].unicode() ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // Equal runs may differ in length, so the rests count, not the full sizes: "1.02" and "1.2"
    // leave 0 and 0.
    const qsizetype restLeft = left.size() - i;
    const qsizetype restRight = right.size() - j;
    return restLeft == restRight ? 0 : (restLeft < restRight ? -1 : 1);
}

} // namespace VersionOrder
