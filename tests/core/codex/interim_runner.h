#pragma once

#include "process/process_running.h"

// Runs commands with QProcess until the real runner is available to these tests.
class InterimRunner : public ProcessRunning {
public:
    QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
    run(const QString &executablePath, const QStringList &arguments,
        const std::optional<QByteArray> &standardInput, double timeoutSeconds) override;
};
