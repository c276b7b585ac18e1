/*
 * Draws one message as a label on a rounded fill, and places it in a row that holds it to one
 * side. Layouts read the size from sizeHint() and heightForWidth(), which keep their results until
 * the font or style changes. estimatedRowHeight() guesses a row's height from the text alone,
 * without building a bubble, and repeats the bubble's margins as numbers, so a change to those has
 * to be made there too.
 */
#include "agentbrowser/message_bubble.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "platform/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

MessageBubble::MessageBubble(const AgentMessage &message, QWidget *parent)
    : QLabel(parent)
    , m_user(message.role == AgentMessage::Role::user) {
    setObjectName(m_user ? QStringLiteral("userBubble") : QStringLiteral("agentBubble"));
    setTextFormat(Qt::PlainText);
    setText(shownText(message.text));
    setWordWrap(true);
    setFont(briskletFont(BriskletTextStyle::callout));
    // Selection comes with the pointer: a selectable label lays its text out as a whole
    // document, which for a long transcript costs more than the rest of the column.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContentsMargins(10, 7, 10, 7);
    // As wide as its longest line, narrower (wrapping) when the column is narrower.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString MessageBubble::shownText(const QString &text) {
    if (text.size() <= shownLength) {
        return text;
    }
    // One unit is kept for the ellipsis: 25000 units become at most 19999 plus 1.
    return Text::prefixWithinUnits(text, shownLength - 1) + QStringLiteral("…");
}

QSize MessageBubble::sizeHint() const {
    if (m_sizeHint) {
        return *m_sizeHint;
    }
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QStringView line : QStringView(text()).split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    }
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2;
    // At this width every line of the text fits unwrapped.
    const int lines = int(text().count(QLatin1Char('\n'))) + 1;
    m_sizeHint = QSize(width, lines * metrics.lineSpacing() + margins.top() + margins.bottom());
    return *m_sizeHint;
}

int MessageBubble::heightForWidth(int width) const {
    // Layouts ask again and again while they settle; laying out a long text is the costly part.
    const auto cached = m_heights.constFind(width);
    if (cached != m_heights.constEnd()) {
        return *cached;
    }
    const int height = QLabel::heightForWidth(width);
    // Widths seen while a window is dragged would pile up, so the tenth distinct width empties the
    // table before it is stored.
    if (m_heights.size() > 8) {
        m_heights.clear();
    }
    m_heights.insert(width, height);
    return height;
}

bool MessageBubble::event(QEvent *event) {
    if (event->type() == QEvent::Enter && !(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return QLabel::event(event);
}

void MessageBubble::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Both measures depend on the font, so the old values must be gone before a layout asks
        // again.
        m_sizeHint.reset();
        m_heights.clear();
    }
    QLabel::changeEvent(event);
}

void MessageBubble::paintEvent(QPaintEvent *event) {
    {
        // The inner block ends this painter before QLabel opens its own on the same widget; two
        // active at once would fail.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill =
            m_user ? colorFromHex(BriskletTokens::airyDark.accent) : palette().color(QPalette::Base);
        if (m_user) {
            fill.setAlphaF(0.22);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    QLabel::paintEvent(event);
}

namespace {

constexpr int freeSide = 40;

} // namespace

QWidget *messageRow(const AgentMessage &message, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bubble = new MessageBubble(message, row);
    if (bubble->isUserMessage()) {
        // The bubble's Maximum policy stops it at its hint, so the stretch takes the spare width
        // and the fixed gap stays even when the bubble has to wrap.
        layout->addSpacing(freeSide);
        layout->addStretch(1);
        layout->addWidget(bubble);
    } else {
        layout->addWidget(bubble);
        layout->addStretch(1);
        layout->addSpacing(freeSide);
    }
    return row;
}

int estimatedRowHeight(const AgentMessage &message, int width) {
    const QFontMetrics metrics(briskletFont(BriskletTextStyle::callout));
    const int narrow = std::max(metrics.averageCharWidth(), 1);
    // East Asian characters take about two narrow ones.
    const int wide = 2 * narrow;
    // A width of 400 leaves 400 - 40 - 22 = 338 for text. The lower bound, at least 1, also rules
    // out a division by zero below.
    const int textWidth = std::max(width - freeSide - 10 - 10 - 2, narrow);
    const QStringView text = QStringView(message.text).left(MessageBubble::shownLength);
    int lines = 0;
    qint64 lineWidth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            // At 7 per narrow character a line of 100 measures 700; 700 / 338 is 2, so it counts
            // as 3 lines. An empty line still counts as one.
            lines += 1 + int(lineWidth / textWidth);
            lineWidth = 0;
        } else if (!c.isLowSurrogate()) {
            // A surrogate pair is measured once, as a wide character, through its high half.
            lineWidth += c.unicode() >= 0x1100 ? wide : narrow;
        }
    }
    lines += 1 + int(lineWidth / textWidth);
    return lines * metrics.lineSpacing() + 7 + 7;
}
