/*
 * Sets up the margin-free column that subclasses fill through column().
 */
#include "settings/settings_page.h"

#include <QVBoxLayout>

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);
}
