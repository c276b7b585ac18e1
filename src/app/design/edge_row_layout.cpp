#include "design/edge_row_layout.h"

#include <QWidget>

#include <algorithm>

EdgeRowLayout::EdgeRowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing) {}

EdgeRowLayout::~EdgeRowLayout() {
    // A layout owns its items (not the widgets they hold).
    qDeleteAll(m_items);
}

void EdgeRowLayout::addItem(QLayoutItem *item) {
    Q_ASSERT(m_items.size() < 2);
    m_items.append(item);
}

int EdgeRowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem *EdgeRowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *EdgeRowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations EdgeRowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool EdgeRowLayout::hasHeightForWidth() const {
    return true;
}

int EdgeRowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize EdgeRowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        width += (width > 0 ? m_horizontalSpacing : 0) + size.width();
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize EdgeRowLayout::minimumSize() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        width = std::max(width, size.width());
        height += (height > 0 ? m_verticalSpacing : 0) + size.height();
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void EdgeRowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int EdgeRowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    QLayoutItem *start = nullptr;
    QLayoutItem *end = nullptr;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->isEmpty()) {
            (i == 0 ? start : end) = m_items[i];
        }
    }
    const QSize startSize =
        start ? start->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX)) : QSize();
    const QSize endSize = end ? end->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX)) : QSize();
    const bool oneLine =
        !start || !end || startSize.width() + m_horizontalSpacing + endSize.width() <= area.width();
    int height = 0;
    if (oneLine) {
        height = std::max(startSize.height(), endSize.height());
        if (apply && start) {
            start->setGeometry(
                QRect(QPoint(area.x(), area.y() + (height - startSize.height()) / 2), startSize));
        }
        if (apply && end) {
            end->setGeometry(
                QRect(QPoint(area.right() + 1 - endSize.width(), area.y() + (height - endSize.height()) / 2),
                      endSize));
        }
    } else {
        height = startSize.height() + m_verticalSpacing + endSize.height();
        if (apply) {
            start->setGeometry(QRect(area.topLeft(), startSize));
            end->setGeometry(QRect(
                QPoint(area.right() + 1 - endSize.width(), area.y() + startSize.height() + m_verticalSpacing),
                endSize));
        }
    }
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}
