#pragma once

#include "settings/settings_page.h"
#include "settings/settings_section.h"
#include "settings/settings_services.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The settings window's content: the sidebar of sections with the version footer,
// and the chosen section's header and page, which scroll together.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(SettingsServices services, QWidget *parent = nullptr);
    ~SettingsView() override;

    // "<version> (<build>)", "0.1" and "1" standing in for missing values.
    static QString versionText();

    SettingsSection section() const { return m_section; }
    void selectSection(SettingsSection section);
    // A running instance was handed "-settingsPage <section>".
    Q_INVOKABLE void selectSectionFromArguments(const QStringList &arguments);

    SettingsPage *page() const { return m_page; }
    QAbstractButton *sidebarButton(SettingsSection section) const;
    QLabel *headerTitle() const { return m_headerTitle; }
    QLabel *headerSubtitle() const { return m_headerSubtitle; }
    QLabel *versionLabel() const { return m_versionLabel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSidebar();
    SettingsPage *makePage(SettingsSection section);
    void installPage();
    void updateSidebar();
    void languageChanged();

    SettingsServices m_services;
    SettingsSection m_section;
    std::map<SettingsSection, QAbstractButton *> m_sidebarButtons;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerSubtitle = nullptr;
    QLabel *m_versionLabel = nullptr;
    QVBoxLayout *m_pageColumn = nullptr;
    QPointer<SettingsPage> m_page;
};
