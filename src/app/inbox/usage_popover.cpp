/*
 * Shows usage in a popup whose whole content is rebuilt by each setUsage call. With a snapshot it
 * lists a ring per present window and a button that runs the stored callback; without one it shows
 * a single line of state text. The layout holds what is on display, and shownTexts reads it back
 * from there.
 */
#include "inbox/usage_popover.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_usage_ring.h"
#include "design/button_text.h"
#include "inbox/usage_format.h"
#include "l10n/l10n.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UsagePopover::UsagePopover(std::function<void()> openCodexApp, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_openCodexApp(std::move(openCodexApp))
    , m_layout(new QVBoxLayout(this)) {
    setFrameShape(QFrame::StyledPanel);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(12);
    setFixedWidth(briskletScaled(200));
    // Starts in the "unavailable" state, so the popup has content before a snapshot is set.
    setUsage(std::nullopt, false);
}

QString UsagePopover::windowTitle(const CodexUsageWindow &window) {
    return UsageFormat::windowTitle(window.windowDurationMins, L10n::language() == AppLanguage::mandarin);
}

QString UsagePopover::valueText(const CodexUsageWindow &window) {
    return UsageFormat::percentNumber(window.usedPercent) + QStringLiteral("% ") +
           L10n::text(QStringLiteral("已用"));
}

void UsagePopover::setUsage(const std::optional<CodexUsageSnapshot> &usage, bool loading) {
    // takeAt hands over the layout item, which does not own its widget, so both are freed
    // separately. deleteLater keeps the button alive until control returns to the event loop, even
    // if its own click leads to this rebuild.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    const QFont smallFont = briskletSystemFont(11);
    if (!usage) {
        auto *label = new QLabel(loading ? L10n::text(QStringLiteral("正在读取用量…"))
                                         : L10n::text(QStringLiteral("用量暂不可用")),
                                 this);
        label->setObjectName(QStringLiteral("usageStateText"));
        label->setFont(smallFont);
        useSecondaryTextColor(label);
        m_layout->addWidget(label);
    } else {
        for (const auto &window : {usage->primary, usage->secondary}) {
            if (!window) {
                continue;
            }
            // Only the ring's progress is clamped: a usedPercent of 120 gives 1.0, while the text
            // still reads "120.0%".
            m_layout->addWidget(new BriskletUsageRing(UsageFormat::progress(window->usedPercent),
                                                      windowTitle(*window), valueText(*window), this));
        }
        auto *open = new QPushButton(this);
        setLiteralText(open, L10n::text(QStringLiteral("打开 Codex")));
        open->setObjectName(QStringLiteral("openCodex"));
        open->setFlat(true);
        open->setFont(smallFont);
        open->setCursor(Qt::PointingHandCursor);
        QPalette linkPalette = open->palette();
        linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
        open->setPalette(linkPalette);
        connect(open, &QPushButton::clicked, this, [this] {
            // Calling an empty std::function would throw.
            if (m_openCodexApp) {
                m_openCodexApp();
            }
        });
        m_layout->addWidget(open, 0, Qt::AlignLeft);
    }
    // The width is fixed, so only the height follows the new content.
    adjustSize();
}

QStringList UsagePopover::shownTexts() const {
    QStringList texts;
    for (int i = 0; i < m_layout->count(); ++i) {
        // Old widgets awaiting deletion are still children of the popover but no longer in the
        // layout, so they are not reported.
        QWidget *widget = m_layout->itemAt(i)->widget();
        if (auto *ring = qobject_cast<BriskletUsageRing *>(widget)) {
            texts.append(ring->caption() + QLatin1Char('|') + ring->valueText());
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            texts.append(label->text());
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            texts.append(shownText(button));
        }
    }
    return texts;
}
