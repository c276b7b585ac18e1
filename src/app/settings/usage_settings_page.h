#pragma once

#include "settings/settings_page.h"
#include "settings/settings_services.h"
#include "store/codex_usage_snapshot.h"

#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;

// The Codex account's usage windows, read through the Codex command line, with a
// refresh button and a button that opens the Codex desktop application.
class UsageSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    explicit UsageSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    // "每周" (translated) from 10,000 minutes up, "<M>m" below an hour, else "<hours>h".
    static QString title(const CodexUsageWindow &window);
    // "42% " followed by the translated "已用".
    static QString valueText(double usedPercent);
    // Abbreviated month, day, hour and minute in the user's locale and time zone.
    static QString resetText(double secondsSince1970);

    void appear() override;
    void languageChanged() override;
    QCoro::Task<void> load();

    const std::optional<CodexUsageSnapshot> &usage() const { return m_usage; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    QLabel *placeholder() const { return m_placeholder; }
    QWidget *rings() const { return m_rings; }
    QPushButton *refreshButton() const { return m_refresh; }
    QWidget *resetRow() const { return m_resetRow; }
    QLabel *resetLabel() const { return m_reset; }

private:
    void render();
    void startLoad();

    SettingsServices m_services;
    std::optional<CodexUsageSnapshot> m_usage;
    bool m_loading = false;
    bool m_failed = false;
    QLabel *m_placeholder;
    QWidget *m_rings;
    QHBoxLayout *m_ringLine;
    QPushButton *m_openCodex;
    QWidget *m_resetRow;
    QLabel *m_reset;
    QPushButton *m_refresh;
};
