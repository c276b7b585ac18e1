/*
 * Turns a colour text into three 8-bit channels: the leading "#" is removed, scanHex() folds the
 * digits into one 64-bit number, and the channels are cut out of its low 24 bits.
 */
#include "design/hex_color.h"

#include <QString>

#include <limits>
#include <optional>

namespace {

std::optional<unsigned> hexDigit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') {
        return unsigned(c - u'0');
    }
    if (c >= u'a' && c <= u'f') {
        return unsigned(c - u'a' + 10);
    }
    if (c >= u'A' && c <= u'F') {
        return unsigned(c - u'A' + 10);
    }
    return std::nullopt;
}

std::uint64_t scanHex(QStringView text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
    // The prefix only counts when a digit follows it; "0x" alone still reads the 0.
    if (at + 2 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
        hexDigit(text[at + 2])) {
        at += 2;
    }
    std::uint64_t value = 0;
    bool overflowed = false;
    for (; at < text.size(); ++at) {
        const std::optional<unsigned> digit = hexDigit(text[at]);
        if (!digit) {
            break;
        }
        // Tested before the shift: if the top four bits are in use, the next digit would push them
        // out. Leading zeros never trigger this, however many there are.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            overflowed = true;
        }
        value = (value << 4) | *digit;
    }
    return overflowed ? std::numeric_limits<std::uint64_t>::max() : value;
}

} // namespace

BriskletRgb colorFromBriskletHex(QAnyStringView hex) {
    // `rest` is only a view, so this local string must outlive it.
    const QString text = hex.toString();
    QStringView rest(text);
    if (rest.startsWith(u'#')) {
        rest = rest.mid(1);
    }
    const std::uint64_t value = scanHex(rest);
    // "#7E84FF" gives 126, 132, 255. Short forms are not expanded: "#FFF" is 0x000FFF, so 0, 15,
    // 255.
    return BriskletRgb{
        .red = std::uint8_t((value >> 16) & 0xFF),
        .green = std::uint8_t((value >> 8) & 0xFF),
        .blue = std::uint8_t(value & 0xFF),
    };
}
