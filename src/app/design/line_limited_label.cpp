/*
 * Keeps the full text apart from the text QLabel draws, and recomputes the drawn lines when the
 * text, width or font changes or the label is shown. Heights are measured from the full text, so
 * they do not depend on what an earlier width cut away.
 */
#include "design/line_limited_label.h"

#include "design/line_limited_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>

LineLimitedLabel::LineLimitedLabel(int maximumLines, QWidget *parent)
    : QLabel(parent)
    , m_maximumLines(std::max(maximumLines, 1)) {
    setTextFormat(Qt::PlainText);
    // The shown text already has its line breaks in it; a second wrapping by QLabel could add
    // lines beyond the maximum.
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setFullText(const QString &text) {
    m_fullText = text;
    showLines();
    updateGeometry();
}

int LineLimitedLabel::textWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Never below 1, even when margins use up the whole width.
    return std::max(1, width - margins.left() - margins.right() - 2 * margin());
}

int LineLimitedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const LineLimitedText lines(m_fullText, font(), textWidth(width), m_maximumLines);
    return qCeil(lines.size().height()) + margins.top() + margins.bottom() + 2 * margin();
}

QSize LineLimitedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Only the text up to the first line break sets the preferred width; later lines wrap to it or
    // are cut.
    const int natural =
        qCeil(QFontMetricsF(font()).horizontalAdvance(m_fullText.section(QLatin1Char('\n'), 0, 0))) +
        margins.left() + margins.right() + 2 * margin();
    // The height belongs to the present width once there is one, otherwise to the natural width.
    return {natural, heightForWidth(width() > 0 ? width() : natural)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void LineLimitedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    showLines();
}

void LineLimitedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // Another font moves the line breaks and changes the height, so both the lines and the size
    // hints are renewed.
    if (event->type() == QEvent::FontChange) {
        showLines();
        updateGeometry();
    }
}

void LineLimitedLabel::showEvent(QShowEvent *event) {
    QLabel::showEvent(event);
    // Earlier calls on the hidden label left the whole text in place; this is where it is first
    // cut.
    showLines();
}

void LineLimitedLabel::showLines() {
    // Cut only at a width the label really has: until it is shown it holds the whole text.
    const QString shown =
        isVisible() ? LineLimitedText(m_fullText, font(), textWidth(width()), m_maximumLines).shownText()
                    : m_fullText;
    // Setting text can ask for a new layout, whose resize leads back here; stopping at equal text
    // ends that round.
    if (shown != text()) {
        setText(shown);
    }
}
