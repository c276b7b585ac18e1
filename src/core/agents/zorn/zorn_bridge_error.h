#pragma once

#include <QNetworkReply>
#include <QString>

// The failures of the Zorn bridge client. The first six are the client's own,
// each with a fixed English description; `transport` and `undecodable` carry
// the network's and the JSON reader's failures unchanged.
class ZornBridgeError {
public:
    enum class Kind {
        // The bridge answered with a status other than 2xx, 401 and 404.
        httpStatus,
        // No usable state file (missing, unreadable, not decodable, token too short or unsafe),
        // or a bridge address that is not on this machine.
        notInstalled,
        // 401: the token was rejected.
        unauthorized,
        // 404: the approval (or session) is no longer pending.
        requestExpired,
        // A decision other than "allowed-once" and "rejected".
        invalidDecision,
        // The answer was not an HTTP response.
        invalidResponse,
        // The connection failed, dropped or timed out.
        transport,
        // A "/v1/pending" answer that does not decode.
        undecodable,
    };

    static ZornBridgeError httpStatus(int statusCode);
    static ZornBridgeError notInstalled();
    static ZornBridgeError unauthorized();
    static ZornBridgeError requestExpired();
    static ZornBridgeError invalidDecision();
    static ZornBridgeError invalidResponse();
    static ZornBridgeError transport(QNetworkReply::NetworkError error, const QString &text);
    static ZornBridgeError undecodable();

    Kind kind() const { return m_kind; }
    // httpStatus only.
    int statusCode() const { return m_statusCode; }
    // transport only.
    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    QString description() const;

    bool operator==(const ZornBridgeError &) const = default;

private:
    ZornBridgeError(Kind kind, int statusCode, QNetworkReply::NetworkError networkError, const QString &text);

    Kind m_kind = Kind::notInstalled;
    int m_statusCode = 0;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    QString m_text;
};
