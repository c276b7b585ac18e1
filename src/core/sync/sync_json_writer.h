#pragma once

#include "sync/idea_revision.h"
#include "sync/shared_idea.h"

#include <QByteArray>

// Compact JSON of the sync records, written straight into bytes: the journal
// holds tens of thousands of revisions, and building JSON objects for them
// first costs seconds. The members and values are those of toJson().
namespace SyncJsonWriter {

void appendIdea(QByteArray &out, const SharedIdea &idea);
void appendRevision(QByteArray &out, const IdeaRevision &revision);
void appendUuid(QByteArray &out, const QUuid &uuid);
// The shortest form that reads back as exactly the same double.
void appendNumber(QByteArray &out, double value);

} // namespace SyncJsonWriter
