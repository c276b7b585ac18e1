/*
 * Parks each call on a Pending that is shared by the suspended coroutine and a deque, so the test
 * decides when it is answered. The complete functions put a result into the oldest Pending and
 * resume its coroutine, which returns that result to its caller. Listings and queue calls wait in
 * separate deques.
 */
#include "support/fake_codex_bridge.h"

QCoro::Task<FakeCodexBridge::ThreadsResult> FakeCodexBridge::listThreads() {
    ++m_listThreadsCalls;
    auto pending = std::make_shared<Pending<ThreadsResult>>();
    if (m_immediateThreads) {
        // A result that is already there makes await_ready true, so the call never suspends and
        // never counts as pending.
        pending->result = *m_immediateThreads;
    } else {
        m_pendingThreads.push_back(pending);
    }
    // A named awaiter: GCC 12 mishandles braced temporaries inside co_await.
    Awaiter<ThreadsResult> awaiter{std::move(pending)};
    ThreadsResult result = co_await awaiter;
    co_return result;
}

QCoro::Task<QueueDeliveryOutcome> FakeCodexBridge::queue(const QString &message, const QString &threadId) {
    return enqueue(QueueCall{message, threadId, {}});
}

QCoro::Task<QueueDeliveryOutcome> FakeCodexBridge::queue(const QString &message, const QString &threadId,
                                                         const QStringList &imagePaths) {
    return enqueue(QueueCall{message, threadId, imagePaths});
}

QCoro::Task<QueueDeliveryOutcome> FakeCodexBridge::enqueue(QueueCall call) {
    // Recorded before the hook runs, so the hook already finds this call in queueCalls().
    m_queueCalls.append(call);
    if (onQueueCall) {
        onQueueCall(call);
    }
    auto pending = std::make_shared<Pending<QueueDeliveryOutcome>>();
    if (m_immediateQueue) {
        pending->result = *m_immediateQueue;
    } else {
        m_pendingQueues.push_back(pending);
    }
    Awaiter<QueueDeliveryOutcome> awaiter{std::move(pending)};
    QueueDeliveryOutcome outcome = co_await awaiter;
    co_return outcome;
}

namespace {

template <typename T>
bool completeOldest(std::deque<std::shared_ptr<FakeCodexBridge::Pending<T>>> &queue, const T &result) {
    if (queue.empty()) {
        return false;
    }
    auto pending = queue.front();
    // Taken off before resuming: the resumed caller runs right here and may make or complete
    // another call on the same deque.
    queue.pop_front();
    pending->result = result;
    if (pending->waiter) {
        pending->waiter.resume();
    }
    return true;
}

} // namespace

bool FakeCodexBridge::completeListThreads(const ThreadsResult &result) {
    return completeOldest(m_pendingThreads, result);
}

bool FakeCodexBridge::completeQueue(const QueueDeliveryOutcome &outcome) {
    return completeOldest(m_pendingQueues, outcome);
}
