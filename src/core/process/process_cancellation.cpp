/*
 * Passes one cancellation on to every live run tied to the shared state, whether the run was tied
 * before or after the cancel.
 */
#include "process/process_cancellation.h"

#include "process/process_termination_controller.h"

ProcessCancellation::ProcessCancellation()
    : m_state(std::make_shared<State>()) {}

void ProcessCancellation::cancel() {
    std::vector<std::weak_ptr<ProcessTerminationController>> controllers;
    {
        std::lock_guard guard(m_state->lock);
        m_state->cancelled = true;
        // The list is taken out under the lock, but the controllers are signalled after it is
        // released, so `isCancelled` and `attach` do not wait for that.
        controllers.swap(m_state->controllers);
    }
    for (const auto &weak : controllers) {
        if (const auto controller = weak.lock()) {
            controller->requestCancellation();
        }
    }
}

bool ProcessCancellation::isCancelled() const {
    std::lock_guard guard(m_state->lock);
    return m_state->cancelled;
}

void ProcessCancellation::attach(const std::shared_ptr<ProcessTerminationController> &controller) const {
    {
        std::lock_guard guard(m_state->lock);
        if (!m_state->cancelled) {
            // A cancellation reused for many runs keeps only the live ones.
            std::erase_if(m_state->controllers, [](const auto &weak) { return weak.expired(); });
            m_state->controllers.push_back(controller);
            return;
        }
    }
    // Flag and list share one lock, so a controller is either in the list `cancel` takes or gets
    // its request here, never neither.
    controller->requestCancellation();
}
