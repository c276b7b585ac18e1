#include "bridge_fixture.h"

#include "interim_runner.h"

std::shared_ptr<ProcessRunning> testRunner() {
    return std::make_shared<InterimRunner>();
}
