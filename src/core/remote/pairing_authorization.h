#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace PairingAuthorization {

// Equal bytes, in a time that depends only on the lengths, so a wrong code does not
// tell a peer how many of its leading characters were right.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);
// The "authorization" value is exactly "Bearer " followed by the code (case-sensitive, one space).
bool isAuthorized(const std::optional<QString> &authorization, const QString &pairingCode);

} // namespace PairingAuthorization
