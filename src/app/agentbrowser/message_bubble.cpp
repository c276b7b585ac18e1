#include "agentbrowser/message_bubble.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

MessageBubble::MessageBubble(const AgentMessage &message, QWidget *parent)
    : QLabel(parent)
    , m_user(message.role == AgentMessage::Role::user) {
    setObjectName(m_user ? QStringLiteral("userBubble") : QStringLiteral("agentBubble"));
    setTextFormat(Qt::PlainText);
    setText(message.text);
    setWordWrap(true);
    setFont(briskletFont(BriskletTextStyle::callout));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContentsMargins(10, 7, 10, 7);
    // As wide as its longest line, narrower (wrapping) when the column is narrower.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize MessageBubble::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QStringView line : QStringView(text()).split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    }
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2;
    return QSize(width, heightForWidth(width));
}

void MessageBubble::paintEvent(QPaintEvent *event) {
    {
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

QWidget *messageRow(const AgentMessage &message, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bubble = new MessageBubble(message, row);
    if (bubble->isUserMessage()) {
        layout->addSpacing(40);
        layout->addStretch(1);
        layout->addWidget(bubble);
    } else {
        layout->addWidget(bubble);
        layout->addStretch(1);
        layout->addSpacing(40);
    }
    return row;
}
