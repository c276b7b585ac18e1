/*
 * Builds the error values of the bridge client and turns each into an English sentence. The
 * constructor is private, so a new value comes from a named factory, which fills the fields its
 * kind uses and leaves the rest at 0, NoError or an empty string. The defaulted equality compares
 * all four fields, so two errors of one kind without details are equal.
 */
#include "agents/zorn/zorn_bridge_error.h"

ZornBridgeError::ZornBridgeError(Kind kind, int statusCode, QNetworkReply::NetworkError networkError,
                                 const QString &text)
    : m_kind(kind)
    , m_statusCode(statusCode)
    , m_networkError(networkError)
    , m_text(text) {}

ZornBridgeError ZornBridgeError::httpStatus(int statusCode) {
    return ZornBridgeError(Kind::httpStatus, statusCode, QNetworkReply::NoError, QString());
}

ZornBridgeError ZornBridgeError::notInstalled() {
    return ZornBridgeError(Kind::notInstalled, 0, QNetworkReply::NoError, QString());
}

ZornBridgeError ZornBridgeError::unauthorized() {
    return ZornBridgeError(Kind::unauthorized, 0, QNetworkReply::NoError, QString());
}

ZornBridgeError ZornBridgeError::requestExpired() {
    return ZornBridgeError(Kind::requestExpired, 0, QNetworkReply::NoError, QString());
}

ZornBridgeError ZornBridgeError::invalidDecision() {
    return ZornBridgeError(Kind::invalidDecision, 0, QNetworkReply::NoError, QString());
}

ZornBridgeError ZornBridgeError::invalidResponse() {
    return ZornBridgeError(Kind::invalidResponse, 0, QNetworkReply::NoError, QString());
}

// Code and text both take part in equality: the same network error with another text is a
// different value.
ZornBridgeError ZornBridgeError::transport(QNetworkReply::NetworkError error, const QString &text) {
    return ZornBridgeError(Kind::transport, 0, error, text);
}

ZornBridgeError ZornBridgeError::undecodable() {
    return ZornBridgeError(Kind::undecodable, 0, QNetworkReply::NoError, QString());
}

QString ZornBridgeError::description() const {
    switch (m_kind) {
    case Kind::httpStatus:
        // A stored status of 503 gives "The Zorn bridge returned HTTP 503."
        return QStringLiteral("The Zorn bridge returned HTTP %1.").arg(m_statusCode);
    case Kind::notInstalled:
        return QStringLiteral("Zorn bridge plugin is not installed on the Mac.");
    case Kind::unauthorized:
        return QStringLiteral("Zorn bridge token was rejected.");
    case Kind::requestExpired:
        return QStringLiteral("That Zorn approval is no longer pending.");
    case Kind::invalidDecision:
        return QStringLiteral("Invalid Zorn approval decision.");
    case Kind::invalidResponse:
        return QStringLiteral("The Zorn bridge returned an invalid response.");
    case Kind::transport:
        return m_text;
    case Kind::undecodable:
        return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
    // Reached only when m_kind holds none of the listed values. The switch has no default, so a
    // compiler can warn when a new kind lacks a case.
    return QString();
}
