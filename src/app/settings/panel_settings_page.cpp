/*
 * Fills the panel page with groups of rows whose values are plain labels, so nothing here reads or
 * writes a stored setting. The two helpers differ in how the text is kept: fixedValue shows it as
 * it stands, while onValue hands over a translation key.
 */
#include "settings/panel_settings_page.h"

#include "design/shortcut_glyphs.h"
#include "settings/settings_blocks.h"
#include "settings/settings_text.h"

#include <QVBoxLayout>

namespace {

// Monospaced and set as fixed text, so key glyphs and measurements are not treated as translation
// keys.
QLabel *fixedValue(const QString &text) {
    QLabel *label = SettingsParts::secondaryLabel(11, true);
    SettingsText::setFixed(label, text);
    return label;
}

// Each call makes a new label, because a widget can sit in only one row.
QLabel *onValue() {
    QLabel *label = SettingsParts::secondaryLabel(11);
    SettingsText::setKey(label, QStringLiteral("开"));
    return label;
}

} // namespace

PanelSettingsPage::PanelSettingsPage(QWidget *parent)
    : SettingsPage(parent) {
    auto *shortcuts = new SettingsGroup(QStringLiteral("快捷键"));
    // The glyphs spelt the way this desktop names the keys.
    shortcuts->addWidget(new SettingsRow(QStringLiteral("唤起面板"),
                                         fixedValue(linuxShortcutGlyphs(QString::fromUtf8("⌃⌥Space")))));
    shortcuts->addWidget(
        new SettingsRow(QStringLiteral("保存"), fixedValue(linuxShortcutGlyphs(QString::fromUtf8("⌘ ↩")))));
    shortcuts->addWidget(
        new SettingsRow(QStringLiteral("排队"), fixedValue(linuxShortcutGlyphs(QString::fromUtf8("⌥⌘↩")))));
    column()->addWidget(shortcuts);

    auto *size = new SettingsGroup(QStringLiteral("尺寸"), QStringLiteral("固定尺寸，保证写作区域稳定。"));
    // The size is a literal here, not read from the panel, so the two have to be changed together.
    size->addWidget(new SettingsRow(QStringLiteral("面板"), fixedValue(QStringLiteral("520 × 280"))));
    column()->addWidget(size);

    auto *behaviour =
        new SettingsGroup(QStringLiteral("行为"), QStringLiteral("这些行为当前固定，后续在实验室里开放。"));
    behaviour->addWidget(new SettingsRow(QStringLiteral("失去焦点自动收起"), onValue()));
    behaviour->addWidget(new SettingsRow(QStringLiteral("保存后收起"), onValue()));
    column()->addWidget(behaviour);
}
