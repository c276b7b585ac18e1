/*
 * Builds fixed ids, times, ideas and revisions, so that equal arguments give equal values in each
 * run.
 */
#pragma once

#include "sync/idea_revision.h"
#include "sync/shared_idea.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// Ids whose order is plain to read: uuid(1) < uuid(2) < …, in the order of sync.
inline QUuid uuid(int n, int group = 0) {
    // Both numbers become zero-padded hexadecimal: uuid(10, 1) is
    // 00000001-0000-4000-8000-00000000000a, with the group in the leading digits.
    return QUuid::fromString(QStringLiteral("%1-0000-4000-8000-%2")
                                 .arg(group, 8, 16, QLatin1Char('0'))
                                 .arg(n, 12, 16, QLatin1Char('0')));
}

inline QDateTime at(qint64 seconds) {
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + seconds * 1000, Qt::UTC);
}

inline SharedIdea sharedIdea(const QUuid &id, const QString &text, bool archived = false,
                             qint64 updated = 10) {
    // By default the second time lies nine seconds after the first.
    return SharedIdea{id, text, at(1), at(updated), archived};
}

inline IdeaRevision revision(const QUuid &id, const SharedIdea &idea, QList<QUuid> parents = {},
                             const QUuid &device = uuid(99, 9)) {
    return IdeaRevision{id, device, std::move(parents), idea};
}
