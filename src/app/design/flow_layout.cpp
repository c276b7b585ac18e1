/*
 * Flows items from left to right over as many lines as the width calls for. A single pass in
 * arrange() serves measuring and placing alike, carrying the next free x, the top of the line and
 * the height of its tallest item so far.
 */
#include "design/flow_layout.h"

#include <QWidget>

#include <algorithm>

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : items()) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : items()) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // A new line when this item would cross the right edge, unless it is the line's first.
        if (x > area.x() && x + size.width() > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + verticalSpacing();
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        // The next x already includes the spacing. In a width of 100, items of 40 with spacing 8
        // start at 0 and 48; the third would end at 136 and wraps.
        x += size.width() + horizontalSpacing();
        lineHeight = std::max(lineHeight, size.height());
    }
    // y started below the top margin, so only the bottom one is still to be added.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}
