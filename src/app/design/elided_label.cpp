/*
 * Draws a label's text on one line, shortened at paint time to the present width. The stored text
 * is never changed, so size hints and later repaints start from the whole text.
 */
#include "design/elided_label.h"

#include "design/line_limited_text.h"

#include <QPainter>
#include <QStyle>
#include <QtMath>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// QLabel's own hint may be lower than a line drawn in a taller fallback font, so both size hints
// take this height as their floor.
int ElidedLabel::measuredHeight() const {
    const QMargins margins = contentsMargins();
    return qCeil(measuredLineHeight(text(), font())) + margins.top() + margins.bottom() + 2 * margin();
}

QSize ElidedLabel::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    return {hint.width(), std::max(hint.height(), measuredHeight())};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Any width will do: the text shortens itself.
    return {0, std::max(QLabel::minimumSizeHint().height(), measuredHeight())};
}

QString ElidedLabel::shownText() const {
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // LineLimitedText ends the line at the first line break and marks the cut. The other modes
    // need text from further on, so there breaks become spaces and the whole text is elided as one
    // line.
    if (m_elideMode == Qt::ElideRight) {
        return LineLimitedText(text(), font(), area.width(), 1).shownText();
    }
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, m_elideMode, area.width());
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

void ElidedLabel::setTextElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    update();
}
