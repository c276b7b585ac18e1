#pragma once

#include <QColor>
#include <QPalette>

class QApplication;

// The dark palette every window uses, built from BriskletTokens::airyDark.
QPalette briskletPalette();

// The secondary text colour of the dark look (the "secondary style" of labels).
QColor briskletSecondaryTextColor();

// Fusion style, the dark palette and the icon theme, once at start-up before any window.
void applyBriskletStyle(QApplication &application);
