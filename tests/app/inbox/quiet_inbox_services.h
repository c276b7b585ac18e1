#pragma once

#include "inbox/inbox_state.h"

// Inbox services that read no usage, copy nothing and open nothing.
inline InboxServices quietInboxServices() {
    InboxServices services;
    services.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> { co_return std::nullopt; };
    services.copyAndOpenCodex = [](QString) -> QCoro::Task<WrenNotification> {
        co_return WrenNotification::make(WrenNotificationKind::success, QStringLiteral("copied"));
    };
    services.openCodexApp = [] {};
    return services;
}
