#pragma once

#include "agents/agent_discovery.h"
#include "design/elided_label.h"
#include "hooks/codex_hooks.h"
#include "settings/agent_scan.h"
#include "settings/settings_page.h"
#include "settings/settings_services.h"

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class SettingsGroup;

// Whether Codex, the Zorn bridge, the Codex Stop hook and Claude Code are present and
// answering; the one place where the Stop hook is installed or removed.
class IntegrationsSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr double versionTimeout = 1.5;
    static constexpr double probeTimeout = 0.4;

    explicit IntegrationsSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    void appear() override;
    void checkBridge();
    void installHooks();
    void removeHooks();

    const std::vector<AgentRecord> &records() const { return m_records; }
    bool isScanning() const { return m_scan->isRunning(); }
    bool zornConfigured() const { return m_zornConfigured; }
    bool bridgeReachable() const { return m_bridgeReachable; }
    bool portOccupied() const { return m_portOccupied; }
    bool hooksInstalled() const { return m_hooksInstalled; }

    QLabel *bridgeStatus() const { return m_bridgeStatus; }
    QLabel *portBadge() const { return m_portBadge; }
    QLabel *bridgeCaption() const { return m_bridgeCaption; }
    QLabel *portCaption() const { return m_portCaption; }
    QLabel *hooksStatus() const { return m_hooksStatus; }
    QLabel *hooksCaption() const { return m_hooksCaption; }
    // Why the last install or removal failed; hidden when it did not, or the hook is as asked anyway.
    QLabel *hooksFailure() const { return m_hooksFailure; }
    // The hooks file the page installs into, "~/" for the home folder.
    QLabel *hooksPath() const { return m_hooksPath; }
    QPushButton *installButton() const { return m_install; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *checkAgainButton() const { return m_checkAgain; }

private:
    struct AgentStatus {
        QWidget *present = nullptr;
        QWidget *dot = nullptr;
        QLabel *version = nullptr;
        QLabel *path = nullptr;
        QLabel *absent = nullptr;
    };

    AgentStatus agentStatus(const QString &pingKey, SettingsGroup *group);
    void showAgent(AgentStatus &status, const QString &id);
    void afterHookChange();
    void render();

    SettingsServices m_services;
    std::vector<AgentRecord> m_records;
    AgentScan *m_scan = nullptr;
    bool m_zornConfigured = false;
    bool m_bridgeReachable = false;
    bool m_portOccupied = false;
    bool m_hooksInstalled = false;
    // The last install or removal that did not take, and why.
    struct HookFailure {
        bool removing = false;
        CodexHooksError error;
    };
    std::optional<HookFailure> m_hookFailure;

    AgentStatus m_codex;
    AgentStatus m_claude;
    QWidget *m_bridgeDot = nullptr;
    QLabel *m_bridgeStatus = nullptr;
    QLabel *m_portBadge = nullptr;
    QLabel *m_bridgeCaption = nullptr;
    QLabel *m_portCaption = nullptr;
    QPushButton *m_checkAgain = nullptr;
    QWidget *m_hooksDot = nullptr;
    QLabel *m_hooksStatus = nullptr;
    QLabel *m_hooksCaption = nullptr;
    QLabel *m_hooksFailure = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_remove = nullptr;
    ElidedLabel *m_hooksPath = nullptr;
};
