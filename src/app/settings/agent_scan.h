#pragma once

#include "agents/agent_record.h"

#include <QObject>

#include <functional>
#include <vector>

// Runs the agent discovery on the agents' pool and hands its result back on the
// interface's thread: the discovery starts programs and waits up to seconds for
// each, which must not freeze the window. Only the newest scan's result is
// delivered; results arriving after the owner is gone are dropped with it.
class AgentScan : public QObject {
public:
    using Scan = std::function<std::vector<AgentRecord>(double versionTimeout)>;
    using Done = std::function<void(std::vector<AgentRecord> records)>;

    AgentScan(Scan scan, double versionTimeout, Done done, QObject *parent);

    // Starts a scan; one still running is left to finish unheard.
    void start();
    bool isRunning() const { return m_running; }

private:
    Scan m_scan;
    double m_versionTimeout;
    Done m_done;
    quint64 m_generation = 0;
    bool m_running = false;
};
