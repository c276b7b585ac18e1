#pragma once

#include "design/line_breaking_layout.h"

// Places its items left to right at their preferred sizes and starts a new line when
// the next one would not fit, so a row of chips shows every chip at any width.
class FlowLayout : public LineBreakingLayout {
public:
    using LineBreakingLayout::LineBreakingLayout;

    Qt::Orientations expandingDirections() const override;
    // The widest item, on as many lines as it takes.
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const override;
};
