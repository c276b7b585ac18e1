/*
 * Remembers the strongest termination asked of a run and gets it to the process or group, even
 * when the request comes before either is known. The run attaches its process, then its group, and
 * detaches both before reaping. Ids, request and the count of signals in flight share one lock,
 * which decides every race between a request and the run.
 */
#include "process/process_termination_controller.h"

#include <csignal>

namespace {

int signalFor(ProcessTerminationRequest request) {
    return request == ProcessTerminationRequest::kill ? SIGKILL : SIGTERM;
}

// The process id stays ours until the run reaps it, after it has detached.
void deliver(std::optional<pid_t> processID, std::optional<pid_t> processGroupID, int signalNumber) {
    // A negative id makes `kill` address the whole group.
    if (processGroupID) {
        kill(-*processGroupID, signalNumber);
    } else if (processID) {
        kill(*processID, signalNumber);
    }
}

} // namespace

void ProcessTerminationController::raise(ProcessTerminationRequest request, int signalNumber) {
    std::optional<pid_t> processID;
    std::optional<pid_t> processGroupID;
    {
        std::lock_guard guard(m_lock);
        m_cancellationRequested = true;
        // A cancellation after a forced termination leaves the request at `kill`, though it still
        // sends its own SIGTERM.
        if (m_terminationRequest < request) {
            m_terminationRequest = request;
        }
        processID = m_processID;
        processGroupID = m_processGroupID;
        // Counted under the same lock that copies the ids, so `detachProcess` either clears them
        // first or sees this signal and waits for it.
        ++m_signalsInFlight;
    }
    deliver(processID, processGroupID, signalNumber);
    {
        std::lock_guard guard(m_lock);
        --m_signalsInFlight;
    }
    m_signalsDelivered.notify_all();
}

void ProcessTerminationController::requestCancellation() {
    raise(ProcessTerminationRequest::terminate, SIGTERM);
}

void ProcessTerminationController::forceTermination() {
    raise(ProcessTerminationRequest::kill, SIGKILL);
}

void ProcessTerminationController::attachProcess(pid_t processID) {
    ProcessTerminationRequest request;
    {
        // Storing the id and reading the request in one step means a concurrent `raise` either
        // finds the process itself or leaves its request to be delivered here.
        std::lock_guard guard(m_lock);
        m_processID = processID;
        request = m_terminationRequest;
    }
    if (request != ProcessTerminationRequest::none) {
        kill(processID, signalFor(request));
    }
}

void ProcessTerminationController::attachProcessGroup(pid_t processGroupID) {
    ProcessTerminationRequest request;
    bool hasProcess;
    {
        std::lock_guard guard(m_lock);
        m_processGroupID = processGroupID;
        request = m_terminationRequest;
        hasProcess = m_processID.has_value();
    }
    // An earlier request may have reached only the process, so the group gets it as well. After a
    // detach there is no process and nothing is sent.
    if (hasProcess && request != ProcessTerminationRequest::none) {
        kill(-processGroupID, signalFor(request));
    }
}

void ProcessTerminationController::detachProcess() {
    std::unique_lock guard(m_lock);
    m_processID.reset();
    m_processGroupID.reset();
    // The wait releases the lock, which `raise` needs to lower the count.
    m_signalsDelivered.wait(guard, [this] { return m_signalsInFlight == 0; });
}

bool ProcessTerminationController::isCancellationRequested() {
    std::lock_guard guard(m_lock);
    return m_cancellationRequested;
}

ProcessTerminationController::AcknowledgementOutcome
ProcessTerminationController::acknowledgeUnlessTerminating(const std::function<bool()> &acknowledge) {
    std::lock_guard guard(m_lock);
    if (m_terminationRequest != ProcessTerminationRequest::none) {
        return AcknowledgementOutcome::terminationRequested;
    }
    // The callback runs with the lock held, so it must not call back into this controller: the
    // mutex is not recursive and would deadlock.
    return acknowledge() ? AcknowledgementOutcome::acknowledged : AcknowledgementOutcome::failed;
}

void ProcessTerminationController::markFinished() {
    {
        std::lock_guard guard(m_lock);
        m_didFinish = true;
    }
    m_finishedCondition.notify_all();
}

bool ProcessTerminationController::waitUntilFinished(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(m_lock);
    // The predicate is tested before sleeping, so a run that has already finished returns true at
    // once.
    return m_finishedCondition.wait_until(guard, deadline, [this] { return m_didFinish; });
}
