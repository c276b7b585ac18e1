#pragma once

#include "codex/codex_bridge.h"
#include "support/fake_codex.h"

#include <memory>
#include <ostream>

inline const QString taskId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// The runner the bridge tests run their fake `codex` through.
std::shared_ptr<ProcessRunning> testRunner();

// A bridge that finds the fake as its executable, with short limits so time-outs stay fast.
inline CodexBridge bridgeFor(const FakeCodex &codex, double appServerTimeout = 5.0,
                             double queueTimeout = 5.0) {
    const QString executable = codex.executable();
    return CodexBridge(
        testRunner(), [executable] { return std::expected<QString, CodexBridgeError>(executable); },
        appServerTimeout, queueTimeout);
}

// Readable failures in test output.
inline void PrintTo(const CodexBridgeError &error, std::ostream *out) {
    *out << error.description().toStdString();
}

inline void PrintTo(const QueueDeliveryOutcome &outcome, std::ostream *out) {
    *out << "kind " << int(outcome.kind()) << ", exit "
         << (outcome.exitCode() ? std::to_string(*outcome.exitCode()) : std::string("none")) << ", "
         << outcome.message().toStdString();
}
