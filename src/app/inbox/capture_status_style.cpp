/*
 * Maps a capture status to its colours and symbol, and measures and paints the badge capsule.
 * Measuring and painting start from the same cached label, the name shaped in the badge font, so a
 * rect of the size badgeSize gives fits what paintBadge puts into it. The label cache is a
 * function static without a lock, so both belong on the GUI thread.
 */
#include "inbox/capture_status_style.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/capture_texts.h"
#include "inbox/inbox_symbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <utility>

namespace CaptureStatusStyle {

namespace {
constexpr int horizontalInset = 6;
constexpr int verticalInset = 2;
constexpr int iconGap = 3;

QColor secondary() {
    return briskletSecondaryTextColor();
}

// A badge's name shaped once for its font: every row of the inbox draws one.
struct BadgeLabel {
    QFont font;
    QString text;
    int advance = 0;
    int lineHeight = 0;
    QStaticText line;
};

// Looks a label up by its text and font rather than by status, so a change of language or font
// misses the old entries and shapes a new one. The label is returned by value because a later call
// may clear or grow the list.
BadgeLabel badgeLabel(CaptureStatus status) {
    static QList<BadgeLabel> shaped;
    const QFont font = badgeFont();
    const QString text = CaptureTexts::statusDisplayName(status);
    for (const BadgeLabel &label : std::as_const(shaped)) {
        if (label.text == text && label.font == font) {
            return label;
        }
    }
    constexpr qsizetype labelsKept = 32;
    // Entries left by earlier languages or fonts are not picked out one by one: the 33rd distinct
    // label empties the list and becomes its first entry.
    if (shaped.size() >= labelsKept) {
        shaped.clear();
    }
    const QFontMetrics metrics(font);
    BadgeLabel label{font, text, metrics.horizontalAdvance(text), metrics.height(), QStaticText(text)};
    label.line.setTextFormat(Qt::PlainText);
    label.line.prepare(QTransform(), font); // sized in its own font before the first drawing
    shaped.append(label);
    return label;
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
    // Reached only by a value that no case names. Without a default case the compiler can warn
    // about a status that was left out.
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
    // A designed size at the desktop's scale, whether the desktop gives its font in points or pixels.
    QFont font = briskletFont(BriskletTextStyle::caption2);
    setBriskletWeight(font, QFont::DemiBold);
    return font;
}

// With a line height of 14 and an advance of 30, the symbol's side is 12 and the badge is 6 * 2 +
// 12 + 3 + 30 = 57 wide and 14 + 2 * 2 = 18 high. paintBadge repeats the same insets, so change
// both together.
QSize badgeSize(CaptureStatus status) {
    const BadgeLabel label = badgeLabel(status);
    const int iconSide = label.lineHeight - 2;
    const int width = horizontalInset * 2 + iconSide + iconGap + label.advance;
    return {width, label.lineHeight + verticalInset * 2};
}

void paintBadge(QPainter &painter, const QRect &rect, CaptureStatus status) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = badgeColor(status);
    QColor fill = color;
    // Only this copy turns translucent; the symbol and the name keep the full colour.
    fill.setAlphaF(0.12);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, fill);

    const BadgeLabel label = badgeLabel(status);
    const int iconSide = label.lineHeight - 2;
    // QRect::center() rounds down for an even height, which the + 1 makes up for: in a rect 18
    // high starting at 0, centre 8 and side 12 give a top of 8 - 6 + 1 = 3, leaving 3 pixels above
    // and below.
    const QRect iconRect(rect.left() + horizontalInset, rect.center().y() - iconSide / 2 + 1, iconSide,
                         iconSide);
    // Drawn at the size it shows at: a large picture scaled down thins a line glyph to a smudge.
    const QIcon icon = inboxSymbol(badgeSymbol(status), color, iconSide);
    // Without a picture the symbol's place stays empty, and the name keeps its position and the
    // badge its width.
    if (!icon.isNull()) {
        icon.paint(&painter, iconRect);
    }
    painter.setFont(label.font);
    painter.setPen(color);
    // QRect::right() is the last pixel inside the rect, hence the + 1 before the gap. Static text
    // is neither clipped nor elided to this rect; it only sets the start and the vertical
    // centring.
    const QRect textRect(iconRect.right() + 1 + iconGap, rect.top(),
                         rect.right() - iconRect.right() - iconGap, rect.height());
    painter.drawStaticText(
        QPointF(textRect.left(), textRect.top() + (textRect.height() - label.line.size().height()) / 2),
        label.line);
    painter.restore();
}

} // namespace CaptureStatusStyle
