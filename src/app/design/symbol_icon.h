#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>
#include <span>

class QAbstractButton;

// One named symbol of the windows and the freedesktop icon that stands for it.
struct SymbolIconEntry {
    const char *symbol;
    const char *iconName;
};

// Every symbol the windows use, in one table.
std::span<const SymbolIconEntry> symbolIconTable();

// The freedesktop icon name for a symbol name ("sparkles" → "tools-wizard").
std::optional<QString> freedesktopIconName(QStringView symbol);

// The themed icon for a symbol; a null icon for an unknown symbol or a missing theme icon.
QIcon symbolIcon(QStringView symbol);

// Gives a button the symbol's icon, or, where no icon theme has it, the text mark, so the
// button stays visible and usable.
void setSymbolIconOrMark(QAbstractButton &button, QStringView symbol, const QString &mark);

// The symbol in the given colour, the way the windows tint symbols with a status or accent
// colour: a one-colour glyph is recoloured; an icon of several colours (a glyph on a filled
// shape) keeps them, as recolouring it would fill its whole shape. Null when symbolIcon() is null.
QIcon tintedSymbolIcon(QStringView symbol, const QColor &color, int pixelSize = 16);

// Whether every clearly drawn pixel of an icon image has the same colour.
bool isOneColourGlyph(const QImage &image);

// Uses the bundled dark icon theme, whose light glyphs suit the dark palette on any
// desktop and under Xvfb; called by applyBriskletStyle().
void installSymbolIconTheme();
