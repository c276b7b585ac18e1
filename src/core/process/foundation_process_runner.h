#pragma once

#include "process/active_process_registry.h"
#include "process/process_cancellation.h"
#include "process/process_running.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

// Environment variables as raw bytes, name to value.
using ProcessEnvironment = std::map<QByteArray, QByteArray>;

// The application's environment as it is now.
ProcessEnvironment currentProcessEnvironment();

// Waits and grace periods of a run, in seconds. The defaults are the
// production values; tests shorten them.
struct ProcessRunnerTimings {
    // How long the launcher may take to publish its ready file.
    double processGroupHandshakeTimeout = 2.0;
    double handshakePollInterval = 0.002;
    // After SIGTERM before SIGKILL, and after SIGKILL before giving up.
    double terminationGrace = 0.5;
    // Between SIGTERM and SIGKILL for what a command left behind in its group.
    double groupSweepGrace = 0.05;
    // How long an app-server child may take to exit once its response arrived.
    double appServerExitGrace = 1.0;
    // How long the output pipes may take to reach end of file at collection.
    double outputDrainTimeout = 0.1;

    bool operator==(const ProcessRunnerTimings &) const = default;
};

// One outside command per call, run through the process-group launcher so a
// time-out, a cancellation or quitting ends the command and everything it
// started.
class FoundationProcessRunner : public ProcessRunning {
public:
    struct Request {
        QString executablePath;
        QStringList arguments;
        std::optional<QByteArray> standardInput;
        double timeoutSeconds = 0;
    };

    // `processLauncherPath`: the launcher to use; when absent it is looked up
    // at every run (`processLauncherPath()`). `baseEnvironment`: defaults to
    // the application's environment at construction.
    explicit FoundationProcessRunner(
        std::optional<QString> processLauncherPath = std::nullopt, ProcessRunnerTimings timings = {},
        std::shared_ptr<ActiveProcessRegistry> registry = ActiveProcessRegistry::shared(),
        std::optional<ProcessEnvironment> baseEnvironment = std::nullopt);

    QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
    run(const QString &executablePath, const QStringList &arguments,
        const std::optional<QByteArray> &standardInput, double timeoutSeconds) override;

    // As above; `cancellation.cancel()` ends the run with a `cancelled` result.
    QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
    run(const QString &executablePath, const QStringList &arguments,
        const std::optional<QByteArray> &standardInput, double timeoutSeconds,
        ProcessCancellation cancellation);

    // At quit: refuses new runs and ends every live one through the shared
    // registry; blocks for at most about 2.25 s.
    static void terminateAllProcesses();

    // The installed launcher (<libexec>/pebblewright/), else the one beside the
    // application's executable; none when neither is an executable file.
    static std::optional<QString> processLauncherPath();
    static QStringList processLauncherCandidates();
    static std::optional<QString> firstExecutableFile(const QStringList &candidates);

    // The command's environment: `baseEnvironment` with PATH led by the
    // executable's folder and stripped of empty, relative and repeated entries.
    static ProcessEnvironment launchEnvironment(const QString &executablePath,
                                                const ProcessEnvironment &baseEnvironment);

    // The whole run on the calling thread; blocks until it is over.
    static std::expected<ProcessExecutionResult, ProcessRunError>
    runSynchronously(const Request &request, ProcessTerminationController &controller,
                     const std::optional<QString> &processLauncherPath, const ProcessRunnerTimings &timings,
                     const ProcessEnvironment &baseEnvironment);

    std::optional<QString> processLauncherPathOverride() const { return m_processLauncherPathOverride; }
    const ProcessRunnerTimings &timings() const { return m_timings; }
    const ProcessEnvironment &baseEnvironment() const { return m_baseEnvironment; }

private:
    std::optional<QString> m_processLauncherPathOverride;
    ProcessRunnerTimings m_timings;
    std::shared_ptr<ActiveProcessRegistry> m_registry;
    ProcessEnvironment m_baseEnvironment;
};
