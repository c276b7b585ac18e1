#pragma once

#include <memory>
#include <mutex>
#include <vector>

class ProcessTerminationController;

// Lets a caller cancel a run it awaits (QCoro tasks carry no cancellation of
// their own). Copies share one state; cancelling is permanent.
class ProcessCancellation {
public:
    ProcessCancellation();

    void cancel();
    bool isCancelled() const;

    // Ties a run to this cancellation; a run tied after `cancel()` is
    // cancelled at once.
    void attach(const std::shared_ptr<ProcessTerminationController> &controller) const;

private:
    struct State {
        std::mutex lock;
        bool cancelled = false;
        std::vector<std::weak_ptr<ProcessTerminationController>> controllers;
    };
    std::shared_ptr<State> m_state;
};
