#pragma once

#include "design/line_breaking_layout.h"

// One item at the start of a line and one at its end, as a row with a flexible space between
// them. When the line cannot hold both at their preferred widths, the end item moves to a line
// of its own below, still at the end, so neither is ever squeezed.
class EdgeRowLayout : public LineBreakingLayout {
public:
    // The first item added goes at the start, the second at the end.
    using LineBreakingLayout::LineBreakingLayout;

    void addItem(QLayoutItem *item) override;
    Qt::Orientations expandingDirections() const override;
    // The wider item, with the other under it.
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const override;
};
