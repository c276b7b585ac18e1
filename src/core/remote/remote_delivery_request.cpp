/*
 * Converts a request to and from JSON and derives its fingerprint from that same JSON. Member
 * names and value formats therefore count as content: changing toJson() changes the fingerprints,
 * and repeats of requests already in a ledger would be refused as conflicts.
 */
#include "remote/remote_delivery_request.h"

#include "remote/wire/wire_json.h"

#include <QCryptographicHash>

QJsonObject RemoteDeliveryRequest::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), WireJson::uuidValue(id)},
        {QStringLiteral("phoneID"), WireJson::uuidValue(phoneID)},
        {QStringLiteral("executorID"), WireJson::uuidValue(executorID)},
        {QStringLiteral("targetThreadID"), WireJson::uuidValue(targetThreadID)},
        {QStringLiteral("text"), text},
    };
}

std::optional<RemoteDeliveryRequest> RemoteDeliveryRequest::fromJson(const QJsonObject &object) {
    WireJson::ObjectReader reader(object);
    RemoteDeliveryRequest request{
        reader.uuid(QStringLiteral("id")),         reader.uuid(QStringLiteral("phoneID")),
        reader.uuid(QStringLiteral("executorID")), reader.uuid(QStringLiteral("targetThreadID")),
        reader.text(QStringLiteral("text")),
    };
    // The reader is asked once, after all five fields were read, so one bad field discards the
    // whole request.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return request;
}

QString RemoteDeliveryRequest::fingerprint() const {
    // The writer sorts keys and escapes "/" as "\/", so the bytes are fixed for a request.
    const QByteArray digest =
        QCryptographicHash::hash(WireJson::encode(toJson()), QCryptographicHash::Sha256);
    // The 32 digest bytes become 64 hex digits, the form the gate's ledger decoder accepts.
    return QString::fromLatin1(digest.toHex());
}
