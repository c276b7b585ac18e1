/*
 * Holds the items and the size rules common to line-breaking layouts, and leaves the breaking to
 * arrange(). Qt asks for a height at a width first and sets the geometry later; both go through
 * arrange(), so the measured height matches the placement at that width.
 */
#include "design/line_breaking_layout.h"

#include <QWidget>

#include <algorithm>

LineBreakingLayout::LineBreakingLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing) {}

LineBreakingLayout::~LineBreakingLayout() {
    // A layout owns its items (not the widgets they hold).
    qDeleteAll(m_items);
}

void LineBreakingLayout::addItem(QLayoutItem *item) {
    m_items.append(item);
}

int LineBreakingLayout::count() const {
    return int(m_items.size());
}

QLayoutItem *LineBreakingLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// The caller owns the item taken out. Null past the end is what ends the usual loops that empty a
// layout.
QLayoutItem *LineBreakingLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

bool LineBreakingLayout::hasHeightForWidth() const {
    return true;
}

int LineBreakingLayout::heightForWidth(int width) const {
    // The rectangle has no height here, so an arrange() must work from its width alone.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize LineBreakingLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // Spacing goes between visible items only: widths 40 and 30 with spacing 8 give 78.
        width += (width > 0 ? m_horizontalSpacing : 0) + size.width();
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void LineBreakingLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}
