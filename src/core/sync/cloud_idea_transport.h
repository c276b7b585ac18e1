#pragma once

#include "platform/cloud/cloud_database.h"
#include "sync/idea_revision_transport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Idea revisions as records of the cloud database: zone "QuenbyIdeas", type
// "QuenbyIdeaRevision", one record per revision named by its id, the
// revision's JSON as payload. Records are created once and never changed.
// A fetch reads the zone's changes since the previous fetch and answers with
// every revision seen; the whole zone is read again after fullReadInterval, so
// a record the account lost is noticed (and uploaded again by the session).
class CloudIdeaTransport : public IdeaRevisionTransport {
public:
    static constexpr qsizetype maximumPayloadSize = 800'000;

    static constexpr std::chrono::milliseconds defaultFullReadInterval{10 * 60 * 1000};

    explicit CloudIdeaTransport(std::shared_ptr<CloudDatabase> database,
                                std::chrono::milliseconds fullReadInterval = defaultFullReadInterval);

    QString recordType() const { return QStringLiteral("QuenbyIdeaRevision"); }
    QString zoneName() const { return QStringLiteral("QuenbyIdeas"); }
    std::optional<QString> boundAccountID() const { return m_boundAccountID; }

    Result<QString> accountIdentifier() override;
    Result<QList<IdeaRevision>> fetchRevisions() override;
    Result<void> upload(QList<IdeaRevision> revisions) override;

private:
    std::optional<IdeaRevision> decoded(const QString &recordName, const QByteArray &payload);

    std::shared_ptr<CloudDatabase> m_database;
    std::chrono::milliseconds m_fullReadInterval;
    std::optional<QString> m_boundAccountID;
    // Where the last fetch stopped, the revisions seen so far by record name,
    // and when the zone was last read whole.
    std::optional<CloudChangeToken> m_token;
    QHash<QString, IdeaRevision> m_known;
    QElapsedTimer m_sinceFullRead;
    // m_known as the list a fetch answers with: the very same (shared) list
    // again when nothing changed, which lets the session skip merging it.
    QList<IdeaRevision> m_answer;
    // Payloads decoded before, by record name: a record is never rewritten, so
    // an unchanged payload is not decoded again on the next fetch.
    QHash<QString, std::pair<QByteArray, IdeaRevision>> m_decoded;
};
