#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// Runs a coroutine to completion, spinning the event loop meanwhile.
template <typename T> T runTask(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

// Spins the event loop until the condition holds or the time is up; returns the condition.
// The limit only matters when the condition never comes: it is generous so a loaded machine passes.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Returns once every event posted before the call (zero-delay timers included) has been
// delivered: a check that something did not happen belongs after this.
inline bool processPostedEvents() {
    QCoreApplication::sendPostedEvents();
    auto reached = std::make_shared<bool>(false);
    // A zero-delay timer, then a posted call from it: behind both kinds of deferred work.
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    });
    return waitUntil([reached] { return *reached; });
}

// Returns once a timer started now with the given delay has fired. Timers fire in the order
// they fall due, so every timer of this thread due no later has fired by then, however
// slow the machine.
inline bool waitPastTimersDueWithin(std::chrono::milliseconds delay) {
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), [reached] { *reached = true; });
    return waitUntil([reached] { return *reached; }) && processPostedEvents();
}
