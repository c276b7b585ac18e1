#pragma once

#include "codex/codex_bridging.h"

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// A CodexBridging whose calls wait until the test completes them by hand
// (or complete at once when an immediate answer is set). Completing a call
// resumes its caller synchronously, inside the completing call.
class FakeCodexBridge : public CodexBridging {
public:
    using ThreadsResult = std::expected<QList<WorkContextItem>, CodexBridgeError>;

    struct QueueCall {
        QString message;
        QString threadId;
        QStringList imagePaths;
        bool operator==(const QueueCall &) const = default;
    };

    QCoro::Task<ThreadsResult> listThreads() override;
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId) override;
    // Records the image paths; without an override the default would drop them.
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId,
                                            const QStringList &imagePaths) override;

    // When set, calls answer at once with this result instead of waiting.
    void setImmediateThreads(std::optional<ThreadsResult> result) { m_immediateThreads = std::move(result); }
    void setImmediateQueueOutcome(std::optional<QueueDeliveryOutcome> outcome) { m_immediateQueue = outcome; }

    // Completes the oldest waiting call; returns false when none waits.
    bool completeListThreads(const ThreadsResult &result);
    bool completeQueue(const QueueDeliveryOutcome &outcome);

    // Runs at the moment a queue call arrives, before it waits (tests look at the world then).
    std::function<void(const QueueCall &)> onQueueCall;

    qsizetype pendingListThreads() const { return qsizetype(m_pendingThreads.size()); }
    qsizetype pendingQueues() const { return qsizetype(m_pendingQueues.size()); }
    int listThreadsCallCount() const { return m_listThreadsCalls; }
    const QList<QueueCall> &queueCalls() const { return m_queueCalls; }

    template <typename T> struct Pending {
        std::optional<T> result;
        std::coroutine_handle<> waiter;
    };

    template <typename T> struct Awaiter {
        std::shared_ptr<Pending<T>> pending;
        bool await_ready() const noexcept { return pending->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
        T await_resume() { return std::move(*pending->result); }
    };

private:
    QCoro::Task<QueueDeliveryOutcome> enqueue(QueueCall call);

    std::optional<ThreadsResult> m_immediateThreads;
    std::optional<QueueDeliveryOutcome> m_immediateQueue;
    std::deque<std::shared_ptr<Pending<ThreadsResult>>> m_pendingThreads;
    std::deque<std::shared_ptr<Pending<QueueDeliveryOutcome>>> m_pendingQueues;
    int m_listThreadsCalls = 0;
    QList<QueueCall> m_queueCalls;
};
