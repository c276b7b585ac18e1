#pragma once

#include "agents/agent_discovery.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

// The three first-run steps: welcome (with the notification request), the iPhone pairing
// code and the default agent. Finishing writes "Brisklet.defaultAgentID" (when an agent is
// chosen) and "Brisklet.firstRunCompleted", then calls onFinish.
class FirstRunView : public QWidget {
    Q_OBJECT

public:
    static constexpr int totalSteps = 3;

    // `initialStep` defaults to the "-firstrunStep" launch argument.
    explicit FirstRunView(std::function<void()> onFinish, std::optional<int> initialStep = std::nullopt,
                          QWidget *parent = nullptr);
    ~FirstRunView() override;

    int step() const { return m_step; }
    const std::vector<AgentRecord> &agents() const { return m_agents; }
    // Discovery runs off the main thread when the view is shown; true once its result is in.
    bool hasScannedAgents() const { return m_agentsScanned; }
    std::optional<QString> selectedAgentID() const { return m_selectedAgentID; }
    // The agents that can receive messages, in scan order: the only ones offered.
    std::vector<AgentRecord> drivable() const;

    void advance();
    void finish();
    void selectAgent(const QString &id);

    // Asks whether notifications can be shown; the answer changes nothing here. Replaceable
    // so tests can count requests; by default it asks the standard notifier.
    void setNotificationPermissionRequest(std::function<void()> request);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QWidget *buildWelcome();
    QWidget *buildPairing();
    QWidget *buildAgentChoice();
    void buildFooterButtons();

    std::function<void()> m_onFinish;
    std::function<void()> m_requestNotificationPermission;
    int m_step = 0;
    std::vector<AgentRecord> m_agents;
    bool m_agentsScanned = false;
    bool m_scanning = false;
    std::optional<QString> m_selectedAgentID;

    QVBoxLayout *m_stepColumn = nullptr;
    QPointer<QWidget> m_stepContent;
    QWidget *m_dots = nullptr;
    QHBoxLayout *m_footerButtons = nullptr;
};
