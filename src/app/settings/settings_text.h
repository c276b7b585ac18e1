#pragma once

#include <QString>

class QWidget;

// Labels and buttons of the settings window keep the Chinese key they show, so a
// language switch can draw them again without rebuilding the page.
namespace SettingsText {

// Shows L10n::text(key) on a QLabel or QAbstractButton and remembers the key.
void setKey(QWidget *widget, const QString &key);
// Shows a fixed text and forgets any key (texts that never translate, or that keep
// the language they were made in).
void setFixed(QWidget *widget, const QString &text);
// Draws every remembered key below `root` again in the current language.
void retranslate(QWidget *root);

} // namespace SettingsText
