#pragma once

#include "platform/cloud/cloud_database.h"
#include "store/persistence_error.h"
#include "sync/shared_idea.h"

#include <variant>

// The journal file could not be read, decoded or written.
enum class SyncFileError {
    unreadable,
    malformed,
    writeFailed,
};

// A pass was called off: sync was switched off, or its task cancelled.
struct SyncCancelled {
    bool operator==(const SyncCancelled &) const = default;
};

// Everything a sync pass can end with besides success.
using IdeaSyncFailure =
    std::variant<IdeaSyncError, SyncFileError, CloudDatabaseError, PersistenceError, SyncCancelled>;

inline bool isSyncError(const IdeaSyncFailure &failure, IdeaSyncError error) {
    const auto *sync = std::get_if<IdeaSyncError>(&failure);
    return sync && *sync == error;
}
