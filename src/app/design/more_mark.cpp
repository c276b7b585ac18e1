#include "design/more_mark.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

#include <algorithm>

QPixmap moreMark(const QFont &font, const QColor &color) {
    const QFontMetricsF metrics(font);
    // About as heavy as a bold full stop of the font; whole pixels keep each dot's middle solid.
    const int dot = std::max(2, qRound(metrics.xHeight() * 0.4));
    const int column = dot * 5; // three dots, each a dot apart
    const int side = std::max(qCeil(metrics.height()), column);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const int left = (side - dot) / 2;
    const int top = (side - column) / 2;
    for (int i = 0; i < 3; ++i) {
        painter.drawEllipse(QRectF(left, top + i * 2 * dot, dot, dot));
    }
    return pixmap;
}
