#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Smart quotes and dashes while typing: straight quotes become typographic ones, and a
// double hyphen becomes an em dash between words ("a--b" → "a—b") or an en dash between
// spaces ("a -- b" → "a – b"). Code is typed as it is: inside inline code, in fenced code,
// and for command-line flags ("--verbose") nothing changes.
namespace TypingSubstitution {

struct Replacement {
    qsizetype start = 0; // in the line
    qsizetype length = 0;
    QString text;

    bool operator==(const Replacement &) const = default;
};

// The change to make once a character was typed at the end of `line` (the line's text up to
// and including that character). `insideFence`: the line lies in fenced code.
std::optional<Replacement> afterTyping(QStringView line, bool insideFence);

} // namespace TypingSubstitution
