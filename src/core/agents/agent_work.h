#pragma once

#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

// The threads the agents layer blocks on: file reads and child processes that
// may wait for minutes (a `claude` run), kept off the shared global pool.
namespace AgentWork {

QThreadPool &pool();

// Runs `work` on the agents' pool; co_await the future to get the result back on
// the awaiting thread.
template <typename Work> auto run(Work &&work) {
    return QtConcurrent::run(&pool(), std::forward<Work>(work));
}

} // namespace AgentWork
