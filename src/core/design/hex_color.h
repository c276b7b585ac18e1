#pragma once

#include <QAnyStringView>

#include <cstdint>

// An opaque sRGB colour with 8-bit channels; the core's colour type (no QtGui here).
struct BriskletRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    double redF() const { return red / 255.0; }
    double greenF() const { return green / 255.0; }
    double blueF() const { return blue / 255.0; }

    bool operator==(const BriskletRgb &) const = default;
};

// Reads the text as one hexadecimal number and keeps its lowest 24 bits as RGB.
// One leading "#" is dropped; then leading white space is skipped, an optional
// "0x"/"0X" accepted, and digits read up to the first non-digit. A number too long
// for 64 bits saturates (white); no digit at all gives black. Never fails.
BriskletRgb colorFromBriskletHex(QAnyStringView hex);
