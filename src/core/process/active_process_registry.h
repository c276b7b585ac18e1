#pragma once

#include "process/process_termination_controller.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

// Every run admitted and not yet finished, so that quitting can end them all.
// The application has one shared instance; tests may make their own.
class ActiveProcessRegistry {
public:
    static std::shared_ptr<ActiveProcessRegistry> shared();

    // False once shutting down: the run must fail with `shuttingDown`.
    bool admit(const std::shared_ptr<ProcessTerminationController> &controller);
    void remove(const ProcessTerminationController *controller);
    bool isShuttingDown();

    // Refuses new runs, cancels every live one (SIGTERM), gives them
    // `terminateGrace` to finish, SIGKILLs the rest and waits up to `killGrace`.
    void terminateAll(std::chrono::milliseconds terminateGrace = std::chrono::milliseconds(1250),
                      std::chrono::milliseconds killGrace = std::chrono::milliseconds(1000));

private:
    std::mutex m_lock;
    std::unordered_map<const ProcessTerminationController *, std::shared_ptr<ProcessTerminationController>>
        m_controllers;
    bool m_isShuttingDown = false;
};
