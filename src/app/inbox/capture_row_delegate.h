#pragma once

#include <QStyledItemDelegate>

// Draws one idea of the inbox list: status dot, text, badge or retry button, then the
// route summary and the time of the last change.
class CaptureRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CaptureRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the retry button of a failed row sits within the row.
    static QRect retryRect(const QRect &rowRect);
    static int rowHeight();
};
