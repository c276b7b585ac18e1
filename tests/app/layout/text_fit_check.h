#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a person would see as broken text in a shown window: a label or button whose text
// needs more room than its own rectangle gives it (cut letters, clipped descenders), two
// visible texts drawn over each other, two parts one layout places (a row under a card) that
// reach over each other, an item view's painted row that spills out of the row the view gave
// it, or any part of the window cut off by the edge of what holds it (the window's own edge
// among them) rather than scrolled. Each problem is one readable line
// naming the widget and its text.
struct TextFitOptions {
    // Whether a label that shortens its text with "…" is acceptable (at a window's minimum
    // size it is; at its default size the texts must read whole).
    bool elisionAllowed = false;
};

QStringList textFitProblems(QWidget *window, const TextFitOptions &options = {});
