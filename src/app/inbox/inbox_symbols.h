#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The icon of a named system symbol, as the design system draws it.
QIcon inboxSymbol(const QString &name);
// The symbol in one colour (status and accent tints, secondary glyphs), drawn at `pixelSize`.
QIcon inboxSymbol(const QString &name, const QColor &color, int pixelSize = 32);
// The secondary text colour of the dark look.
QColor inboxSecondaryColor();
