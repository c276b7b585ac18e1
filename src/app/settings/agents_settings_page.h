#pragma once

#include "agents/agent_discovery.h"
#include "settings/agent_scan.h"
#include "settings/settings_page.h"
#include "settings/settings_services.h"

#include <vector>

class QPushButton;
class QVBoxLayout;
class QLabel;

// The coding agents found on this machine: those the application can talk to,
// then those it only detects, and a button that scans again.
class AgentsSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr double versionTimeout = 1.5;

    explicit AgentsSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    void appear() override;
    void rescan();
    bool isScanning() const { return m_scan->isRunning(); }
    const std::vector<AgentRecord> &records() const { return m_records; }
    std::vector<AgentRecord> drivable() const;
    std::vector<AgentRecord> detectOnly() const;
    QPushButton *rescanButton() const { return m_rescan; }
    QWidget *drivableBox() const { return m_drivableRows; }
    QWidget *detectOnlyBox() const { return m_detectRows; }

private:
    void render();

    SettingsServices m_services;
    std::vector<AgentRecord> m_records;
    QWidget *m_drivableRows;
    QWidget *m_detectRows;
    QPushButton *m_rescan;
    AgentScan *m_scan;
};
