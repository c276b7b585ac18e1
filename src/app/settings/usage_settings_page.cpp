/*
 * Shows how much of the Codex quota is used, as one ring per usage window, with the time of the
 * next reset. Both appear() and the refresh button go through startLoad() to load(), which reads a
 * snapshot and sets m_usage, m_loading and m_failed; render() derives the view from these three. A
 * failed read keeps the previous snapshot, so old rings stay visible and the failure text is seen
 * only while nothing has been read yet.
 */
#include "settings/usage_settings_page.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_usage_ring.h"
#include "l10n/l10n.h"
#include "settings/settings_blocks.h"
#include "settings/settings_text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

UsageSettingsPage::UsageSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_placeholder(SettingsParts::secondaryLabel(11))
    , m_rings(new QWidget())
    , m_ringLine(SettingsParts::row(28))
    , m_openCodex(new QPushButton())
    , m_reset(SettingsParts::secondaryLabel(11))
    , m_refresh(new QPushButton()) {
    auto *quota = new SettingsGroup(QStringLiteral("额度"));
    m_placeholder->setObjectName(QStringLiteral("usagePlaceholder"));
    m_placeholder->setMinimumHeight(briskletScaled(40));
    m_placeholder->setAlignment(Qt::AlignCenter);
    quota->addWidget(m_placeholder);
    m_rings->setObjectName(QStringLiteral("usageRings"));
    m_rings->setMinimumHeight(briskletScaled(40));
    m_rings->setLayout(m_ringLine);
    quota->addWidget(m_rings);
    m_openCodex->setObjectName(QStringLiteral("openCodexButton"));
    SettingsText::setKey(m_openCodex, QStringLiteral("打开 Codex"));
    m_reset->setObjectName(QStringLiteral("nextReset"));
    m_resetRow = new SettingsRow(QStringLiteral("下次重置"), m_reset);
    quota->addWidget(m_resetRow);
    column()->addWidget(quota);

    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    SettingsText::setKey(m_refresh, QStringLiteral("刷新"));
    auto *buttons = SettingsParts::row(10);
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    column()->addLayout(buttons);

    connect(m_refresh, &QPushButton::clicked, this, &UsageSettingsPage::startLoad);
    connect(m_openCodex, &QPushButton::clicked, this, [this] {
        if (m_services.openCodex) {
            m_services.openCodex();
        }
    });
    render();
}

QString UsageSettingsPage::title(const CodexUsageWindow &window) {
    // Hours are cut, not rounded: 300 minutes give 5h and 90 give 1h, while 10080 count as weekly.
    // A missing duration counts as 0 and reads 0m.
    const qint64 minutes = window.windowDurationMins.value_or(0);
    if (minutes >= 10000) {
        return L10n::text(QStringLiteral("每周"));
    }
    if (minutes < 60) {
        return QString::number(minutes) + QStringLiteral("m");
    }
    return QString::number(minutes / 60) + QStringLiteral("h");
}

QString UsageSettingsPage::valueText(double usedPercent) {
    // The fraction is cut, so 42.9 shows as 42%. NaN and infinity become 0, because converting
    // them to an integer is undefined.
    const double whole = std::isfinite(usedPercent) ? std::trunc(usedPercent) : 0.0;
    return QString::number(qint64(whole)) + QStringLiteral("% ") + L10n::text(QStringLiteral("已用"));
}

QString UsageSettingsPage::resetText(double secondsSince1970) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)).toLocalTime();
    const QLocale locale;
    // Month abbreviation and day, then the locale's short time (with AM/PM where it uses one).
    return locale.toString(when.date(), QStringLiteral("MMM d")) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::ShortFormat);
}

void UsageSettingsPage::appear() {
    startLoad();
}

void UsageSettingsPage::startLoad() {
    // The page is a parameter because a coroutine copies its parameters into its own frame; a
    // capture would live in this temporary lambda, which is gone once the coroutine has suspended.
    [](QPointer<UsageSettingsPage> page) -> QCoro::Task<void> {
        if (page) {
            co_await page->load();
        }
    }(QPointer<UsageSettingsPage>(this));
}

QCoro::Task<void> UsageSettingsPage::load() {
    QPointer<UsageSettingsPage> self(this);
    m_loading = true;
    m_failed = false;
    render();
    // Stays empty when there is no readUsage service, which then counts as a failed read.
    std::optional<CodexUsageSnapshot> read;
    if (m_services.readUsage) {
        read = co_await m_services.readUsage();
    }
    // The page may have been destroyed during the wait, so no member may be used before this test.
    if (!self) {
        co_return;
    }
    if (read) {
        m_usage = std::move(read);
    } else {
        m_failed = true;
    }
    m_loading = false;
    render();
}

void UsageSettingsPage::render() {
    m_placeholder->setVisible(!m_usage);
    SettingsText::setKey(m_placeholder, !m_loading && m_failed ? QStringLiteral("用量暂不可用")
                                                               : QStringLiteral("正在读取用量…"));
    m_rings->setVisible(m_usage.has_value());
    // Taking an item out of the layout leaves its widget alive under m_rings, so old rings are
    // deleted explicitly. The Codex button is spared and added again behind the new rings.
    while (QLayoutItem *item = m_ringLine->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_openCodex) {
            widget->deleteLater();
        }
        delete item;
    }
    bool showReset = false;
    if (m_usage) {
        for (const auto &window : {m_usage->primary, m_usage->secondary}) {
            if (window) {
                auto *ring = new BriskletUsageRing(window->usedPercent / 100.0, title(*window),
                                                   valueText(window->usedPercent));
                m_ringLine->addWidget(ring);
            }
        }
        m_ringLine->addStretch(1);
        m_ringLine->addWidget(m_openCodex);
        // Only the primary window's reset time is shown, even if the secondary one has its own.
        if (m_usage->primary && m_usage->primary->resetsAt) {
            showReset = true;
            SettingsText::setFixed(m_reset, resetText(*m_usage->primary->resetsAt));
        }
    }
    m_resetRow->setVisible(showReset);
}

void UsageSettingsPage::languageChanged() {
    // Ring titles and values are translated when a ring is built, so the rings have to be built
    // again.
    render();
}
