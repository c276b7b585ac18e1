#pragma once

#include "sync/idea_revision.h"
#include "sync/idea_sync_failure.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <expected>

// Where the session keeps revisions for the account: the one seam between
// idea sync and the outside.
class IdeaRevisionTransport {
public:
    template <typename T> using Result = QCoro::Task<std::expected<T, IdeaSyncFailure>>;

    virtual ~IdeaRevisionTransport() = default;

    // The account now signed in: not empty, the same while it stays signed in.
    virtual Result<QString> accountIdentifier() = 0;
    // Every revision stored for the account; what is missing is uploaded again.
    virtual Result<QList<IdeaRevision>> fetchRevisions() = 0;
    // Stores every given revision; those stored before a failure stay stored.
    virtual Result<void> upload(QList<IdeaRevision> revisions) = 0;
};
