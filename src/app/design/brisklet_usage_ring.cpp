/*
 * Paints a circular gauge with two lines of text to its right and sizes the widget to fit them.
 * Setters compare with the stored value first: a new progress only repaints, while a new text goes
 * through textsChanged(), which also renews the accessible name and the layout. sizeHint() and
 * paintEvent() use the same fonts, margins and spacing, so a change to one has to be made in the
 * other as well.
 */
#include "design/brisklet_usage_ring.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal ringSize = 22;
constexpr qreal lineWidth = 3;
// The stroke is centred on the circle, so half of it lies outside the 22-point square.
constexpr qreal strokeMargin = lineWidth / 2;
constexpr qreal spacing = 6;

QFont captionFont() {
    return briskletSystemFont(9);
}

QFont valueFont() {
    return briskletSystemFont(11, QFont::Medium);
}

} // namespace

BriskletUsageRing::BriskletUsageRing(double progress, const QString &caption, const QString &valueText,
                                     QWidget *parent)
    : QWidget(parent)
    , m_progress(clampedProgress(progress))
    , m_caption(caption)
    , m_valueText(valueText) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    textsChanged();
}

double BriskletUsageRing::clampedProgress(double progress) {
    // Tested before clamping because comparisons with NaN are all false, and std::clamp would let
    // it through. Other values are limited: 1.4 becomes 1 and -0.2 becomes 0.
    if (std::isnan(progress)) {
        return 1;
    }
    return std::clamp(progress, 0.0, 1.0);
}

void BriskletUsageRing::setProgress(double progress) {
    const double clamped = clampedProgress(progress);
    // Compared after clamping, so going from 1.2 to 1.5 causes no repaint.
    if (clamped == m_progress) {
        return;
    }
    m_progress = clamped;
    update();
}

void BriskletUsageRing::setCaption(const QString &caption) {
    if (caption == m_caption) {
        return;
    }
    m_caption = caption;
    textsChanged();
}

void BriskletUsageRing::setValueText(const QString &valueText) {
    if (valueText == m_valueText) {
        return;
    }
    m_valueText = valueText;
    textsChanged();
}

void BriskletUsageRing::textsChanged() {
    setAccessibleName(m_caption + QLatin1Char(' ') + m_valueText);
    updateGeometry();
    update();
}

QRectF BriskletUsageRing::ringRect() const {
    // In a widget 30 high the top is 4, so the ring's square is at (1.5, 4) and measures 22 × 22.
    const qreal top = (height() - ringSize) / 2;
    return QRectF(strokeMargin, top, ringSize, ringSize);
}

QSize BriskletUsageRing::sizeHint() const {
    const QFontMetrics captionMetrics(captionFont());
    const QFontMetrics valueMetrics(valueFont());
    const int textWidth =
        std::max(captionMetrics.horizontalAdvance(m_caption), valueMetrics.horizontalAdvance(m_valueText));
    const int textHeight = captionMetrics.height() + valueMetrics.height();
    // The parts before the text add up to 29.5 and are rounded up to 30. The right half of the
    // stroke lies within the spacing and needs no margin of its own.
    const int width = int(std::ceil(strokeMargin + ringSize + spacing)) + textWidth;
    // The ring needs 25 pixels with its stroke; taller text decides the height instead.
    const int height = std::max(int(std::ceil(ringSize + 2 * strokeMargin)), textHeight);
    return QSize(width, height);
}

QSize BriskletUsageRing::minimumSizeHint() const {
    return sizeHint();
}

void BriskletUsageRing::paintEvent(QPaintEvent *) {
    const BriskletTokens &tokens = BriskletTokens::airyDark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF ring = ringRect();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colorFromHex(tokens.border), lineWidth, Qt::SolidLine, Qt::FlatCap));
    // The full circle in the border colour is the track on which the progress is drawn.
    painter.drawEllipse(ring);

    // Zero is skipped because the round cap could leave a dot even for an arc without length.
    if (m_progress > 0) {
        painter.setPen(QPen(colorFromHex(tokens.accent), lineWidth, Qt::SolidLine, Qt::RoundCap));
        // A full ring is drawn as a closed ellipse, which has no ends to cap.
        if (m_progress >= 1) {
            painter.drawEllipse(ring);
        } else {
            // From twelve o'clock, clockwise (Qt angles run counter-clockwise from three o'clock).
            const int start = 90 * 16;
            // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: a
            // progress of 0.25 gives -1440, a quarter turn.
            const int span = -int(std::lround(m_progress * 360 * 16));
            painter.drawArc(ring, start, span);
        }
    }

    const QFont caption = captionFont();
    const QFont value = valueFont();
    const QFontMetrics captionMetrics(caption);
    const QFontMetrics valueMetrics(value);
    const qreal textLeft = ring.right() + spacing;
    const qreal textHeight = captionMetrics.height() + valueMetrics.height();
    // The two lines are centred vertically as one block.
    qreal y = (height() - textHeight) / 2;

    painter.setFont(caption);
    painter.setPen(briskletSecondaryTextColor());
    // Drawing at a point places the baseline there, so the ascent is added to the top of the line.
    painter.drawText(QPointF(textLeft, y + captionMetrics.ascent()), m_caption);
    y += captionMetrics.height();

    painter.setFont(value);
    // The value follows the widget's own palette, including its disabled colour, while the
    // caption's colour is fixed.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPointF(textLeft, y + valueMetrics.ascent()), m_valueText);
}
