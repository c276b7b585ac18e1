/*
 * Places up to two items at opposite ends of a line, or on two lines when they do not fit side by
 * side. The base class calls arrange() both to measure a height and to set geometry, so both
 * results come from the same line decision. Hidden items count as absent.
 */
#include "design/edge_row_layout.h"

#include <QWidget>

#include <algorithm>

void EdgeRowLayout::addItem(QLayoutItem *item) {
    Q_ASSERT(count() < 2);
    LineBreakingLayout::addItem(item);
}

Qt::Orientations EdgeRowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

// Stacks preferred sizes rather than minimum sizes, because arrange() hands items their preferred
// size. Spacing is added only once a height exists, so a single visible item gets none.
QSize EdgeRowLayout::minimumSize() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : items()) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        width = std::max(width, size.width());
        height += (height > 0 ? verticalSpacing() : 0) + size.height();
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

int EdgeRowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    QLayoutItem *start = nullptr;
    QLayoutItem *end = nullptr;
    // The index decides the side, not visibility: with the first item hidden, the second still
    // sits at the end.
    for (qsizetype i = 0; i < items().size(); ++i) {
        if (!items()[i]->isEmpty()) {
            (i == 0 ? start : end) = items()[i];
        }
    }
    // An item wider than the whole line is cut to the line's width; its height is left alone.
    const QSize startSize =
        start ? start->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX)) : QSize();
    const QSize endSize = end ? end->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX)) : QSize();
    // With a width of 200 and spacing 8, items of 120 and 60 need 188 and share the line; 120 and
    // 80 need 208 and break.
    const bool oneLine =
        !start || !end || startSize.width() + horizontalSpacing() + endSize.width() <= area.width();
    int height = 0;
    if (oneLine) {
        height = std::max(startSize.height(), endSize.height());
        if (apply && start) {
            start->setGeometry(
                QRect(QPoint(area.x(), area.y() + (height - startSize.height()) / 2), startSize));
        }
        // QRect::right() is one less than x plus width, hence the + 1.
        if (apply && end) {
            end->setGeometry(
                QRect(QPoint(area.right() + 1 - endSize.width(), area.y() + (height - endSize.height()) / 2),
                      endSize));
        }
    } else {
        height = startSize.height() + verticalSpacing() + endSize.height();
        if (apply) {
            start->setGeometry(QRect(area.topLeft(), startSize));
            end->setGeometry(QRect(
                QPoint(area.right() + 1 - endSize.width(), area.y() + startSize.height() + verticalSpacing()),
                endSize));
        }
    }
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}
