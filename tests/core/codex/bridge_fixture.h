#pragma once

#include "codex/codex_bridge.h"
#include "fake_codex.h"

#include <memory>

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
