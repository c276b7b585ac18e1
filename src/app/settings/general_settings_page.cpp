/*
 * Builds the three groups of general preferences and ties each control to a key in UserDefaults.
 * Data runs in a loop: a control's signal only writes its key, and the store's changed signal
 * leads to showStoredValues(), which sets the controls from what is stored. Changes made elsewhere
 * in the application therefore reach the page by the same path.
 */
#include "settings/general_settings_page.h"

#include "l10n/l10n.h"
#include "platform/user_defaults.h"
#include "settings/settings_blocks.h"
#include "settings/settings_controls.h"
#include "settings/settings_text.h"

#include <QVBoxLayout>

GeneralSettingsPage::GeneralSettingsPage(QWidget *parent)
    : SettingsPage(parent) {
    // Each segment's id is the language's raw value. The same string is stored when it is chosen
    // and is used by showStoredValues() to select the segment.
    std::vector<SegmentedPicker::Segment> languages;
    for (AppLanguage language : allAppLanguages) {
        languages.push_back({appLanguageRawValue(language), appLanguageDisplayName(language)});
    }
    m_language = new SegmentedPicker(std::move(languages), 180, false);
    auto *appearance = new SettingsGroup(QStringLiteral("外观与语言"));
    appearance->addWidget(new SettingsRow(QStringLiteral("语言"), m_language));
    column()->addWidget(appearance);

    // The ids are the values stored under layoutKey(), so renaming one would orphan layouts
    // already saved.
    m_layout = new SegmentedPicker({{QStringLiteral("three"), QStringLiteral("三栏")},
                                    {QStringLiteral("bottom"), QStringLiteral("底部输入")},
                                    {QStringLiteral("sidebar"), QStringLiteral("侧栏")}},
                                   300, true);
    auto *inbox = new SettingsGroup(QStringLiteral("收件箱布局"));
    inbox->addWidget(new SettingsRow(QStringLiteral("默认布局"), m_layout));
    QLabel *note = SettingsParts::secondaryLabel(10);
    note->setWordWrap(true);
    SettingsText::setKey(note, QStringLiteral("切换后立即生效，收件箱右上角的图标也会同步。"));
    inbox->addWidget(note);
    column()->addWidget(inbox);

    m_menuBarIcon = new SettingsSwitch();
    auto *menuBar = new SettingsGroup(QStringLiteral("菜单栏"));
    menuBar->addWidget(new SettingsRow(QStringLiteral("显示菜单栏图标"), m_menuBarIcon));
    column()->addWidget(menuBar);

    connect(m_language, &SegmentedPicker::chosen, this, [](const QString &language) {
        UserDefaults::standard().setValue(L10n::preferenceKey(), language);
    });
    connect(m_layout, &SegmentedPicker::chosen, this,
            [](const QString &layout) { UserDefaults::standard().setValue(layoutKey(), layout); });
    connect(m_menuBarIcon, &SettingsSwitch::toggled, this,
            [](bool on) { UserDefaults::standard().setValue(showMenuBarIconKey(), on); });
    // The store outlives the page; passing this as context ends the connection when the page is
    // destroyed. Other keys are ignored.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == L10n::preferenceKey() || key == layoutKey() || key == showMenuBarIconKey()) {
            showStoredValues();
        }
    });
    // Must follow the creation of all three controls, since it dereferences each of them.
    showStoredValues();
}

void GeneralSettingsPage::showStoredValues() {
    UserDefaults &defaults = UserDefaults::standard();
    m_language->setValue(appLanguageRawValue(L10n::language()));
    // An unset key and an unknown value such as "grid" both end up selecting "three"; the stored
    // string itself is left as it is.
    const QString layout = defaults.string(layoutKey()).value_or(QStringLiteral("three"));
    // The inbox shows three columns for any value it does not know.
    m_layout->setValue(layout == QLatin1String("bottom") || layout == QLatin1String("sidebar")
                           ? layout
                           : QStringLiteral("three"));
    // Without the blocker, setChecked() could emit toggled and write the key, turning a mere
    // default into a stored choice.
    const QSignalBlocker blocker(m_menuBarIcon);
    m_menuBarIcon->setChecked(defaults.boolean(showMenuBarIconKey()).value_or(true));
}
