#include "bridge_fixture.h"

#include "process/foundation_process_runner.h"

std::shared_ptr<ProcessRunning> testRunner() {
    ProcessRunnerTimings timings;
    timings.terminationGrace = 1.0; // ends early once the process has gone; generous for a busy machine
    return std::make_shared<FoundationProcessRunner>(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH), timings);
}
