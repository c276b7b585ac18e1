/*
 * Keeps a locked list of the controllers of running processes and ends them together at shutdown.
 * Work is admitted before it runs and removed afterwards; once termination starts, admission is
 * refused. Termination escalates from a cancellation request to force, with a bounded wait after
 * each.
 */
#include "process/active_process_registry.h"

#include <vector>

std::shared_ptr<ActiveProcessRegistry> ActiveProcessRegistry::shared() {
    static const auto registry = std::make_shared<ActiveProcessRegistry>();
    return registry;
}

// False means shutdown has begun and the controller was not registered. Testing the flag and
// adding under one lock leaves no gap for a late process to slip past terminateAll.
bool ActiveProcessRegistry::admit(const std::shared_ptr<ProcessTerminationController> &controller) {
    std::lock_guard guard(m_lock);
    if (m_isShuttingDown) {
        return false;
    }
    m_controllers.emplace(controller.get(), controller);
    return true;
}

void ActiveProcessRegistry::remove(const ProcessTerminationController *controller) {
    std::lock_guard guard(m_lock);
    m_controllers.erase(controller);
}

bool ActiveProcessRegistry::isShuttingDown() {
    std::lock_guard guard(m_lock);
    return m_isShuttingDown;
}

void ActiveProcessRegistry::terminateAll(std::chrono::milliseconds terminateGrace,
                                         std::chrono::milliseconds killGrace) {
    // Shared copies keep the controllers alive while the lock is free, so remove can run during
    // the waits.
    std::vector<std::shared_ptr<ProcessTerminationController>> controllers;
    {
        std::lock_guard guard(m_lock);
        m_isShuttingDown = true;
        controllers.reserve(m_controllers.size());
        for (const auto &[identity, controller] : m_controllers) {
            controllers.push_back(controller);
        }
    }
    for (const auto &controller : controllers) {
        controller->requestCancellation();
    }
    // One deadline serves all: five controllers with a grace of 2 s share those 2 s rather than
    // getting 10.
    const auto terminateDeadline = std::chrono::steady_clock::now() + terminateGrace;
    std::vector<std::shared_ptr<ProcessTerminationController>> remaining;
    for (const auto &controller : controllers) {
        if (!controller->waitUntilFinished(terminateDeadline)) {
            remaining.push_back(controller);
        }
    }
    for (const auto &controller : remaining) {
        controller->forceTermination();
    }
    const auto killDeadline = std::chrono::steady_clock::now() + killGrace;
    for (const auto &controller : remaining) {
        controller->waitUntilFinished(killDeadline);
    }
}
