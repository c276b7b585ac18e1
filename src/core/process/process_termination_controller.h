#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

// Escalation asked of a run so far; it only ever rises.
enum class ProcessTerminationRequest { none = 0, terminate = 1, kill = 2 };

// One per run, shared by the run, the caller's cancellation and the quit sweep.
// Signals are always sent after the lock is released.
class ProcessTerminationController {
public:
    enum class AcknowledgementOutcome { acknowledged, failed, terminationRequested };

    // Sets the cancellation flag, raises the request to at least `terminate`
    // and sends SIGTERM to the group when known, else to the process.
    void requestCancellation();
    // Same with `kill` and SIGKILL.
    void forceTermination();
    // Records the launched process; a request made earlier is delivered to it.
    void attachProcess(pid_t processID);
    // Records the confirmed group; a request made earlier is delivered to it.
    void attachProcessGroup(pid_t processGroupID);
    // Forgets process and group, so a late cancellation signals nothing; returns
    // once no signal taken from them is still on its way, so the process can
    // be reaped without its id being signalled after reuse.
    void detachProcess();

    bool isCancellationRequested();

    // Runs `acknowledge` under the lock unless a termination was asked for:
    // a cancellation lands either before the acknowledgement (and the command
    // never starts) or after it (and reaches the confirmed group).
    AcknowledgementOutcome acknowledgeUnlessTerminating(const std::function<bool()> &acknowledge);

    // End of the run: wakes whoever waits in `waitUntilFinished`.
    void markFinished();
    // True when the run finished before the deadline.
    bool waitUntilFinished(std::chrono::steady_clock::time_point deadline);

private:
    void raise(ProcessTerminationRequest request, int signalNumber);

    std::mutex m_lock;
    std::condition_variable m_finishedCondition;
    std::condition_variable m_signalsDelivered;
    int m_signalsInFlight = 0;
    std::optional<pid_t> m_processID;
    std::optional<pid_t> m_processGroupID;
    bool m_cancellationRequested = false;
    ProcessTerminationRequest m_terminationRequest = ProcessTerminationRequest::none;
    bool m_didFinish = false;
};
