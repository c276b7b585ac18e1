/*
 * Builds the page of experimental switches and keeps each one in step with the stored defaults in
 * both directions. labRow makes a row whose switch writes its key when toggled, and records that
 * switch in m_switches. The constructor then listens for changed defaults and finds the switch to
 * move by looking the key up in that map. A key that was never stored reads as off.
 */
#include "settings/lab_settings_page.h"

#include "design/brisklet_fonts.h"
#include "platform/user_defaults.h"
#include "settings/settings_blocks.h"
#include "settings/settings_controls.h"
#include "settings/settings_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Above and below the texts of a lab row.
constexpr int labRowPadding = 5;

} // namespace

LabSettingsPage::LabSettingsPage(QWidget *parent)
    : SettingsPage(parent) {
    auto *group = new SettingsGroup(QStringLiteral("正在实验"),
                                    QStringLiteral("这里的开关会随版本变化，关掉即回到稳定行为。"));
    group->addWidget(labRow(QStringLiteral("语音边录边转写"),
                            QStringLiteral("按住说话，松开即插入，不走后台。"),
                            QString::fromLatin1(keys[0])));
    group->addWidget(labRow(QStringLiteral("智能归类"), QStringLiteral("按来源和内容自动分组。"),
                            QString::fromLatin1(keys[1])));
    group->addWidget(labRow(QStringLiteral("多 agent 并行"),
                            QStringLiteral("同一想法可以同时交给多个 agent。"),
                            QString::fromLatin1(keys[2])));
    group->addWidget(labRow(QStringLiteral("刘海 HUD · 试用版"),
                            QStringLiteral("在刘海两侧显示状态，不占屏幕。"), QString::fromLatin1(keys[3])));
    column()->addWidget(group);

    // The map holds only the lab keys, so changes to other defaults fall through. With `this` as
    // context, the connection ends when the page is destroyed.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (const auto found = m_switches.find(key); found != m_switches.end()) {
            // Without the blocker, setChecked would emit toggled and labRow's handler would store
            // the value again from within its own change notice.
            const QSignalBlocker blocker(found->second);
            found->second->setChecked(UserDefaults::standard().boolean(key).value_or(false));
        }
    });
}

QWidget *LabSettingsPage::labRow(const QString &titleKey, const QString &captionKey, const QString &key) {
    auto *row = new QWidget();
    row->setMinimumHeight(briskletScaled(38));
    auto *line = new QHBoxLayout(row);
    // Rows stand one under the other without dividers: this keeps one row's caption clear
    // of the next row's title when the two lines fill the row.
    line->setContentsMargins(0, labRowPadding, 0, labRowPadding);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel *title = SettingsParts::label(12);
    SettingsText::setKey(title, titleKey);
    QLabel *caption = SettingsParts::secondaryLabel(10);
    SettingsText::setKey(caption, captionKey);
    texts->addWidget(title);
    texts->addWidget(caption);
    line->addLayout(texts);
    // The stretch takes the spare width and so pushes the switch to the trailing edge.
    line->addStretch(1);
    auto *toggle = new SettingsSwitch(row);
    toggle->setObjectName(key);
    // Loaded before toggled is connected, so showing the stored state does not write it back.
    toggle->setChecked(UserDefaults::standard().boolean(key).value_or(false));
    connect(toggle, &SettingsSwitch::toggled, this,
            [key](bool on) { UserDefaults::standard().setValue(key, on); });
    line->addWidget(toggle);
    // emplace keeps an existing entry, so keys must differ for each switch to be reached by the
    // changed handler.
    m_switches.emplace(key, toggle);
    return row;
}
