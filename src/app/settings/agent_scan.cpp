#include "settings/agent_scan.h"

#include "agents/agent_work.h"

#include <QFutureWatcher>

AgentScan::AgentScan(Scan scan, double versionTimeout, Done done, QObject *parent)
    : QObject(parent)
    , m_scan(std::move(scan))
    , m_versionTimeout(versionTimeout)
    , m_done(std::move(done)) {}

void AgentScan::start() {
    const quint64 generation = ++m_generation;
    m_running = true;
    // The watcher is this object's child: when the page goes, so does the hand-back.
    auto *watcher = new QFutureWatcher<std::vector<AgentRecord>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation) {
            return;
        }
        m_running = false;
        if (m_done) {
            m_done(watcher->result());
        }
    });
    // The work holds its own copy of the scan function.
    watcher->setFuture(AgentWork::run([scan = m_scan, timeout = m_versionTimeout] {
        return scan ? scan(timeout) : std::vector<AgentRecord>{};
    }));
}
