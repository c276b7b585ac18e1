#pragma once

#include "platform/cloud/cloud_database.h"
#include "sync/idea_revision_transport.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// Idea revisions as records of the cloud database: zone "QuenbyIdeas", type
// "QuenbyIdeaRevision", one record per revision named by its id, the
// revision's JSON as payload. Records are created once and never changed.
class CloudIdeaTransport : public IdeaRevisionTransport {
public:
    static constexpr qsizetype maximumPayloadSize = 800'000;

    explicit CloudIdeaTransport(std::shared_ptr<CloudDatabase> database);

    QString recordType() const { return QStringLiteral("QuenbyIdeaRevision"); }
    QString zoneName() const { return QStringLiteral("QuenbyIdeas"); }
    std::optional<QString> boundAccountID() const { return m_boundAccountID; }

    Result<QString> accountIdentifier() override;
    Result<QList<IdeaRevision>> fetchRevisions() override;
    Result<void> upload(QList<IdeaRevision> revisions) override;

private:
    std::optional<IdeaRevision> decoded(const QString &recordName, const QByteArray &payload);

    std::shared_ptr<CloudDatabase> m_database;
    std::optional<QString> m_boundAccountID;
    // Payloads decoded before, by record name: a record is never rewritten, so
    // an unchanged payload is not decoded again on the next fetch.
    QHash<QString, std::pair<QByteArray, IdeaRevision>> m_decoded;
};
