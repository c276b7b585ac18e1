/*
 * Builds revisions and idea ids as version 5 UUIDs, hashes of a fixed namespace and a byte name,
 * so equal input gives equal ids with no exchange between machines. The public builders pass a
 * kind and a state to derive, which sorts the parents and hashes the JSON of the result. The
 * checks run the same derivation again on a given revision and compare ids. The kind strings, the
 * sort and the JSON bytes are therefore all part of an id, and changing one stops revisions
 * already written from being recognised.
 */
#include "sync/settled_revision.h"

#include "platform/uuid.h"

#include <algorithm>

namespace {

// The namespace of every id derived here.
const QUuid settledNamespace(QStringLiteral("{6A1C2E7B-5D3F-4B8A-9E61-0C4F7D2B93A5}"));

// Depends on the kind alone, so no machine's own id enters the hashed content and makes it differ.
QUuid deviceFor(const char *kind) {
    return QUuid::createUuidV5(settledNamespace, QByteArray("device:") + kind);
}

IdeaRevision derive(const char *kind, SharedIdea idea, QList<QUuid> parents) {
    // Parents may come in any order; without the sort, [a, b] and [b, a] would give two ids for
    // one settlement.
    std::sort(parents.begin(), parents.end(), idLess);
    IdeaRevision revision{QUuid(), deviceFor(kind), std::move(parents), std::move(idea)};
    // The id is still null while the JSON is taken, so the hash never depends on itself and can be
    // repeated from the idea and parents.
    revision.id = QUuid::createUuidV5(settledNamespace, QByteArray(kind) + ':' + revision.toJsonBytes());
    return revision;
}

// An idea id named by a kind, another idea and a content (text canonically
// equivalent, and archived flag).
QUuid ideaNamed(const char *kind, const QUuid &ideaID, const SharedIdea &content) {
    QByteArray name(kind);
    name += Uuid::format(ideaID).toLatin1();
    // The text goes last, after parts of fixed form, so nothing a user types can be mistaken for
    // the flag or the id.
    name += content.archived ? ":archived:" : ":shown:";
    name += content.text.normalized(QString::NormalizationForm_C).toUtf8();
    return QUuid::createUuidV5(settledNamespace, name);
}

} // namespace

namespace SettledRevision {

QUuid copyID(const QUuid &ideaID, const SharedIdea &content) {
    return ideaNamed("copy:", ideaID, content);
}

QUuid nextCopyID(const QUuid &taken, const SharedIdea &content) {
    return ideaNamed("copy again:", taken, content);
}

IdeaRevision resolution(const SharedIdea &state, QList<QUuid> parents) {
    return derive("resolution", state, std::move(parents));
}

IdeaRevision copyRoot(const QUuid &copyID, const IdeaRevision &source) {
    SharedIdea idea = source.idea;
    idea.id = copyID;
    return derive("copy", std::move(idea), {});
}

IdeaRevision follow(const SharedIdea &state, QList<QUuid> parents) {
    return derive("follow", state, std::move(parents));
}

IdeaRevision decision(const SharedIdea &kept, QList<QUuid> parents) {
    return derive("decision", kept, std::move(parents));
}

IdeaRevision swap(const SharedIdea &state, QList<QUuid> parents) {
    return derive("swap", state, std::move(parents));
}

IdeaRevision archive(const SharedIdea &state, QList<QUuid> parents) {
    SharedIdea idea = state;
    idea.archived = true;
    return derive("archive", std::move(idea), std::move(parents));
}

// The device id comparison comes first, which spares other kinds the hashing; the derived id then
// shows whether idea and parents still match.
bool isDecision(const IdeaRevision &revision) {
    return revision.deviceID == deviceFor("decision") &&
           derive("decision", revision.idea, revision.parents).id == revision.id;
}

bool isSwap(const IdeaRevision &revision) {
    return revision.deviceID == deviceFor("swap") &&
           derive("swap", revision.idea, revision.parents).id == revision.id;
}

bool isResolution(const IdeaRevision &revision) {
    return revision.deviceID == deviceFor("resolution") &&
           derive("resolution", revision.idea, revision.parents).id == revision.id;
}

} // namespace SettledRevision
