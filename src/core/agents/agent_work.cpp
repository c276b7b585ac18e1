#include "agents/agent_work.h"

namespace AgentWork {

QThreadPool &pool() {
    static QThreadPool *threads = [] {
        // Never destroyed: workers may still be finishing a child process at exit.
        auto *created = new QThreadPool;
        created->setMaxThreadCount(16);
        created->setExpiryTimeout(30000);
        return created;
    }();
    return *threads;
}

} // namespace AgentWork
