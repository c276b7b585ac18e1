#pragma once

#include "codex/codex_bridge_error.h"
#include "store/queue_delivery_outcome.h"
#include "store/work_context_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

// The seam between whatever hands work to Codex (the store, the remote server)
// and the component that talks to the Codex command-line tool.
//
// Callers are on the main thread and suspend; conformers work off it. The queue
// operations never fail: every problem is a failed or unknown outcome whose
// message is a fixed diagnostic sentence. Conformers copy their arguments before
// their first suspension (callers may pass temporaries).
class CodexBridging {
public:
    virtual ~CodexBridging() = default;

    // The user's Codex tasks, each id at most once; a complete list or an error.
    virtual QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> listThreads() = 0;
    virtual QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId) = 0;
    // Conformers without image support queue the text alone.
    virtual QCoro::Task<QueueDeliveryOutcome> queue(const QString &message, const QString &threadId,
                                                    const QStringList &imagePaths) {
        Q_UNUSED(imagePaths);
        co_return co_await queue(message, threadId);
    }
};
