#pragma once

#include "design/line_limited_text.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QUuid>

struct CaptureItem;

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

private:
    // A row's shaped texts, kept per capture so that repainting a row lays out nothing again;
    // remade when its texts, its width or the fonts change.
    struct RowTexts {
        QString title;
        int titleWidth = -1;
        LineLimitedText titleLines;
        QString time;
        int timeWidth = 0;
        QStaticText timeLine;
        QString route;
        int routeWidth = -1;
        QString routeShown;
        QStaticText routeLine;
    };
    RowTexts &rowTexts(const CaptureItem &capture) const;

    mutable QHash<QUuid, RowTexts> m_rowTexts;
    mutable QFont m_titleFont;
    mutable QFont m_captionFont;
};
