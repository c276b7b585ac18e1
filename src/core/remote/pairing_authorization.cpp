/*
 * Checks an authorization value by building the full expected UTF-8 bytes, prefix included, and
 * comparing them in one pass.
 */
#include "remote/pairing_authorization.h"

#include <QByteArray>

namespace PairingAuthorization {

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
    // Walks the expected length whatever the other holds.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < b.size(); ++i) {
        // Past the end of a, zero stands in; the differing sizes have already set difference, so
        // this cannot produce a match.
        const unsigned char left = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        difference |= static_cast<unsigned char>(left ^ static_cast<unsigned char>(b[i]));
    }
    return difference == 0;
}

bool isAuthorized(const std::optional<QString> &authorization, const QString &pairingCode) {
    if (!authorization) {
        return false;
    }
    const QByteArray expected = QByteArrayLiteral("Bearer ") + pairingCode.toUtf8();
    return constantTimeEquals(authorization->toUtf8(), expected);
}

} // namespace PairingAuthorization
