/*
 * Builds the functions through which the inbox reads usage, copies text for Codex and opens its
 * desktop app.
 */
#include "inbox/inbox_services.h"

#include "codex/codex_bridge.h"
#include "platform/workspace.h"
#include "shell/codex_fallback.h"

InboxServices standardInboxServices(std::function<std::shared_ptr<CodexBridge>()> makeBridge) {
    InboxServices services;
    // A coroutine lambda's captures live in the lambda, not in the coroutine's frame, so
    // `makeBridge` is used only before the first suspension.
    services.readUsage = [makeBridge]() -> QCoro::Task<std::optional<CodexUsageSnapshot>> {
        // The bridge lives until its read has finished.
        const std::shared_ptr<CodexBridge> bridge = makeBridge ? makeBridge() : nullptr;
        // An empty factory and a null bridge both count as a failed read.
        if (!bridge) {
            co_return std::nullopt;
        }
        auto result = co_await bridge->readUsage();
        if (!result) {
            co_return std::nullopt;
        }
        co_return *result;
    };
    services.copyAndOpenCodex = [](QString text) -> QCoro::Task<WrenNotification> {
        const CodexFallbackResult result = co_await CodexFallback::copyAndActivate(std::move(text));
        co_return notificationFor(result);
    };
    services.openCodexApp = [] {
        Workspace &workspace = Workspace::standard();
        const auto location = workspace.applicationLocation(CodexFallback::codexIdentifiers());
        if (!location) {
            return;
        }
        // Dropping the task does not cancel it; opening goes on by itself.
        auto task = workspace.openApplication(*location);
        Q_UNUSED(task);
    };
    return services;
}
