#include "inbox/capture_status_style.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/capture_texts.h"
#include "inbox/inbox_symbols.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace CaptureStatusStyle {

namespace {
constexpr int horizontalInset = 6;
constexpr int verticalInset = 2;
constexpr int iconGap = 3;

QColor secondary() {
    return briskletSecondaryTextColor();
}
} // namespace

QColor dotColor(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::draft:
        return BriskletDesktopTheme::fromHex(BriskletDesktopTheme::tokens().textSecondary);
    case CaptureStatus::saved:
        return BriskletDesktopTheme::mint();
    case CaptureStatus::queueing:
    case CaptureStatus::queued:
        return BriskletDesktopTheme::accent();
    case CaptureStatus::failed:
    case CaptureStatus::unknown:
        return BriskletDesktopTheme::failure();
    case CaptureStatus::archived:
        return BriskletDesktopTheme::fromHex(BriskletDesktopTheme::tokens().textTertiary);
    }
    return secondary();
}

QColor badgeColor(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::queueing:
        return QColor(0x0A, 0x84, 0xFF);
    case CaptureStatus::queued:
        return QColor(0x30, 0xD1, 0x58);
    case CaptureStatus::failed:
        return QColor(0xFF, 0x45, 0x3A);
    case CaptureStatus::unknown:
        return QColor(0xFF, 0x9F, 0x0A);
    case CaptureStatus::draft:
    case CaptureStatus::saved:
    case CaptureStatus::archived:
        return secondary();
    }
    return secondary();
}

QString badgeSymbol(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::draft:
        return QStringLiteral("pencil");
    case CaptureStatus::saved:
        return QStringLiteral("tray.and.arrow.down");
    case CaptureStatus::queueing:
        return QStringLiteral("clock.arrow.circlepath");
    case CaptureStatus::queued:
        return QStringLiteral("checkmark.circle.fill");
    case CaptureStatus::failed:
        return QStringLiteral("exclamationmark.circle.fill");
    case CaptureStatus::unknown:
        return QStringLiteral("questionmark.circle.fill");
    case CaptureStatus::archived:
        return QStringLiteral("archivebox.fill");
    }
    return QString();
}

QFont badgeFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    setBriskletWeight(font, QFont::DemiBold);
    return font;
}

QSize badgeSize(CaptureStatus status) {
    const QFontMetrics metrics(badgeFont());
    const int iconSide = metrics.height() - 2;
    const int width = horizontalInset * 2 + iconSide + iconGap +
                      metrics.horizontalAdvance(CaptureTexts::statusDisplayName(status));
    return {width, metrics.height() + verticalInset * 2};
}

void paintBadge(QPainter &painter, const QRect &rect, CaptureStatus status) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = badgeColor(status);
    QColor fill = color;
    fill.setAlphaF(0.12);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, fill);

    const QFont font = badgeFont();
    const QFontMetrics metrics(font);
    const int iconSide = metrics.height() - 2;
    const QRect iconRect(rect.left() + horizontalInset, rect.center().y() - iconSide / 2 + 1, iconSide,
                         iconSide);
    // Drawn at the size it shows at: a large picture scaled down thins a line glyph to a smudge.
    const QIcon icon = inboxSymbol(badgeSymbol(status), color, iconSide);
    if (!icon.isNull()) {
        icon.paint(&painter, iconRect);
    }
    painter.setFont(font);
    painter.setPen(color);
    const QRect textRect(iconRect.right() + 1 + iconGap, rect.top(),
                         rect.right() - iconRect.right() - iconGap, rect.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, CaptureTexts::statusDisplayName(status));
    painter.restore();
}

} // namespace CaptureStatusStyle
