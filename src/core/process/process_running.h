#pragma once

#include "process/process_execution_result.h"
#include "process/process_runner_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Runs one outside command with a time-out. Cancelling the awaiting coroutine
// is never a failure: it yields a result whose reason is `cancelled`.
class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    // `arguments` excludes the executable itself; `timeoutSeconds` must be > 0.
    virtual QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
    run(const QString &executablePath, const QStringList &arguments,
        const std::optional<QByteArray> &standardInput, double timeoutSeconds) = 0;
};
