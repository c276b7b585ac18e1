/*
 * Keeps the translation key as a dynamic property on the widget itself, so no separate table has
 * to follow widget lifetimes, and retranslate() finds the keys by walking the children.
 */
#include "settings/settings_text.h"

#include "design/button_text.h"
#include "l10n/l10n.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariant>

namespace {

constexpr const char *keyProperty = "settingsTextKey";

// Widgets of other types are left unchanged.
void show(QWidget *widget, const QString &text) {
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        setLiteralText(button, text);
    }
}

} // namespace

namespace SettingsText {

void setKey(QWidget *widget, const QString &key) {
    widget->setProperty(keyProperty, key);
    show(widget, L10n::text(key));
}

void setFixed(QWidget *widget, const QString &text) {
    // An invalid QVariant removes the dynamic property, so retranslate() skips this widget.
    widget->setProperty(keyProperty, QVariant());
    show(widget, text);
}

void retranslate(QWidget *root) {
    // The search is recursive but does not include root itself.
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QVariant key = widget->property(keyProperty);
        if (key.isValid()) {
            show(widget, L10n::text(key.toString()));
        }
    }
}

} // namespace SettingsText
