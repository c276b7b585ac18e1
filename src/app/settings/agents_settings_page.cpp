/*
 * Shows the discovered agents in two groups, those that can chat and those that are merely
 * detected, with a button to scan again. appear or the button calls rescan, which starts the
 * AgentScan; its callback replaces m_records and calls render. render rebuilds both lists from
 * m_records and sets the button from the scan's running state, so it has to follow a change to
 * either.
 */
#include "settings/agents_settings_page.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/elided_label.h"
#include "settings/settings_blocks.h"
#include "settings/settings_text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The row is returned without a parent; adding it to a box's layout in render makes the box its
// owner.
QWidget *agentRow(const AgentRecord &record, bool drivable) {
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("agent-") + record.id);
    QHBoxLayout *line = SettingsParts::row(8);
    line->setContentsMargins(0, 3, 0, 3);
    row->setLayout(line);
    line->addWidget(SettingsParts::dot(
        colorFromHex(drivable ? BriskletTokens::airyDark.success : BriskletTokens::airyDark.textTertiary)));
    QLabel *name = SettingsParts::label(12);
    SettingsText::setFixed(name, record.displayName);
    line->addWidget(name);
    if (record.kind == AgentRecord::Kind::app) {
        QLabel *badge = SettingsParts::badge(QColor(200, 200, 208), QColor(255, 255, 255, 30));
        badge->setObjectName(QStringLiteral("desktopBadge"));
        SettingsText::setKey(badge, QStringLiteral("桌面端"));
        line->addWidget(badge);
    }
    line->addStretch(1);
    auto *trailing = new ElidedLabel();
    trailing->setObjectName(QStringLiteral("agentDetail"));
    trailing->setFont(briskletMonospacedFont(10));
    // Eliding in the middle keeps both ends of a long path visible, including the program's file
    // name.
    trailing->setTextElideMode(Qt::ElideMiddle);
    QPalette palette = trailing->palette();
    palette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    trailing->setPalette(palette);
    // The path stands in when no version is known.
    trailing->setText(record.version.value_or(record.executablePath));
    line->addWidget(trailing, 0);
    return row;
}

// Deletes at once instead of through deleteLater, so old rows are gone before new ones with the
// same object names are added.
void clear(QWidget *box) {
    // Direct children are enough, since deleting a row deletes the widgets inside it. The returned
    // list is separate from the box's own child list, which shrinks as rows are deleted.
    const auto children = box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        box->layout()->removeWidget(child);
        delete child;
    }
}

} // namespace

AgentsSettingsPage::AgentsSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_drivableRows(new QWidget())
    , m_detectRows(new QWidget())
    , m_rescan(new QPushButton())
    , m_scan(new AgentScan(
          services.scanAgents, versionTimeout,
          [this](std::vector<AgentRecord> records) {
              // AgentScan clears its running flag before this callback, so the render below
              // enables the button again.
              m_records = std::move(records);
              render();
          },
          this)) {
    // clear and render use these layouts without a null check, so they must exist before the first
    // render.
    for (QWidget *box : {m_drivableRows, m_detectRows}) {
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_drivableRows->setObjectName(QStringLiteral("drivableAgents"));
    m_detectRows->setObjectName(QStringLiteral("detectOnlyAgents"));
    auto *chat = new SettingsGroup(QStringLiteral("可对话"), QStringLiteral("能读会话、能发消息"));
    chat->addWidget(m_drivableRows);
    column()->addWidget(chat);
    auto *detect = new SettingsGroup(QStringLiteral("仅检测"), QStringLiteral("只列出是否安装，不接管"));
    detect->addWidget(m_detectRows);
    column()->addWidget(detect);
    SettingsText::setKey(m_rescan, QStringLiteral("重新扫描"));
    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    auto *buttons = SettingsParts::row(10);
    buttons->addWidget(m_rescan);
    buttons->addStretch(1);
    column()->addLayout(buttons);
    connect(m_rescan, &QPushButton::clicked, this, &AgentsSettingsPage::rescan);
    // No records exist yet, so this first pass shows the line for an empty chat group and leaves
    // the button enabled.
    render();
}

void AgentsSettingsPage::appear() {
    // A scan already on its way fills the empty list.
    if (m_records.empty() && !m_scan->isRunning()) {
        // An earlier scan that found nothing also leaves the list empty, so the next appearance
        // scans again.
        rescan();
    }
}

void AgentsSettingsPage::rescan() {
    // start comes first because it sets the running flag that render reads to disable the button.
    // The previous records stay on show until the new ones arrive.
    m_scan->start();
    render();
}

std::vector<AgentRecord> AgentsSettingsPage::drivable() const {
    std::vector<AgentRecord> result;
    std::copy_if(
        m_records.begin(), m_records.end(), std::back_inserter(result),
        [](const AgentRecord &record) { return record.hasCapability(AgentRecord::Capability::chat); });
    return result;
}

// Tests the exact opposite of drivable, so each record lands in one group and none in both.
std::vector<AgentRecord> AgentsSettingsPage::detectOnly() const {
    std::vector<AgentRecord> result;
    std::copy_if(
        m_records.begin(), m_records.end(), std::back_inserter(result),
        [](const AgentRecord &record) { return !record.hasCapability(AgentRecord::Capability::chat); });
    return result;
}

void AgentsSettingsPage::render() {
    // The button rests while a scan runs: that is the page's sign of it.
    m_rescan->setEnabled(!m_scan->isRunning());
    clear(m_drivableRows);
    clear(m_detectRows);
    const auto chat = drivable();
    for (const AgentRecord &record : chat) {
        m_drivableRows->layout()->addWidget(agentRow(record, true));
    }
    // Only the chat group gets a line saying it is empty; the detected group is simply left blank.
    if (chat.empty()) {
        QLabel *none = SettingsParts::secondaryLabel(11);
        none->setObjectName(QStringLiteral("noDrivableAgents"));
        SettingsText::setKey(none, QStringLiteral("没有可对话的 agent"));
        m_drivableRows->layout()->addWidget(none);
    }
    for (const AgentRecord &record : detectOnly()) {
        m_detectRows->layout()->addWidget(agentRow(record, false));
    }
}
