#pragma once

#include "store/capture_status.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// How a capture's status is drawn: the row's dot and the badge.
namespace CaptureStatusStyle {

QColor dotColor(CaptureStatus status);
QColor badgeColor(CaptureStatus status);
QString badgeSymbol(CaptureStatus status);

// The badge: symbol and display name on a tinted capsule, at its ideal size.
QFont badgeFont();
QSize badgeSize(CaptureStatus status);
void paintBadge(QPainter &painter, const QRect &rect, CaptureStatus status);

} // namespace CaptureStatusStyle
