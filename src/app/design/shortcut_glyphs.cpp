/*
 * Rewrites a hint in one pass from left to right. At each position the glyph table is tried in
 * order and the first match is replaced; a character that matches nothing is copied as it stands.
 */
#include "design/shortcut_glyphs.h"

#include <array>
#include <utility>

QString linuxShortcutGlyphs(const QString &text) {
    // Longest combinations first, so "⌥⌘↩" reads "Ctrl+Alt+↩" and not "Alt+Ctrl+↩".
    static const std::array<std::pair<QString, QString>, 5> glyphs{{
        {QString::fromUtf8("⌥⌘"), QStringLiteral("Ctrl+Alt+")},
        {QString::fromUtf8("⌃⌥"), QStringLiteral("Ctrl+Alt+")},
        {QString::fromUtf8("⌘"), QStringLiteral("Ctrl+")},
        {QString::fromUtf8("⌥"), QStringLiteral("Alt+")},
        {QString::fromUtf8("⌃"), QStringLiteral("Ctrl+")},
    }};
    QString result;
    // Room for spellings that are longer than their glyphs.
    result.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (const auto &[glyph, spelling] : glyphs) {
            if (QStringView(text).sliced(i).startsWith(glyph)) {
                result += spelling;
                // For "⌥⌘↩" the first entry moves the position from 0 to 2, and "↩" is then copied
                // unchanged.
                i += glyph.size();
                // "⌘ ↩" is one key combination: "Ctrl+↩", not "Ctrl+ ↩".
                if (i + 1 < text.size() && text.at(i) == QLatin1Char(' ') && !text.at(i + 1).isSpace()) {
                    ++i;
                }
                matched = true;
                break;
            }
        }
        if (!matched) {
            result += text.at(i);
            ++i;
        }
    }
    return result;
}
