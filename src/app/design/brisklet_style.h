#pragma once

#include <QColor>
#include <QPalette>

class QApplication;

// The dark palette every window uses, built from BriskletTokens::airyDark.
QPalette briskletPalette();

class QWidget;

// The secondary text colour of the dark look (the "secondary style" of labels).
QColor briskletSecondaryTextColor();
// The tertiary text colour: placeholders, hints, separators. The palette's placeholder role
// holds it, so that role is no stand-in for the secondary style.
QColor briskletTertiaryTextColor();
// Gives a label (and its text) the secondary colour; disabled text keeps the palette's.
void useSecondaryTextColor(QWidget *widget);

// Fusion style, the dark palette, the icon theme and the keys that press buttons, once at
// start-up before any window.
void applyBriskletStyle(QApplication &application);
