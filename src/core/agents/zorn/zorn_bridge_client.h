#pragma once

#include "agents/zorn/zorn_bridge_error.h"
#include "remote/wire/zorn_remote_approval.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

// Client of the bridge plug-in the Zorn agent host runs on this machine: whether
// the bridge is set up, the approvals waiting in Zorn sessions, sending a message
// into a session and answering an approval. It caches nothing: every call reads
// the state file again, so a token the plug-in writes takes effect at once.
//
// Requests go only to a loopback address, never through a proxy, and redirects
// are not followed. Operations run on the thread that created the client (or
// owns the given network manager) and do not block it.
class ZornBridgeClient {
public:
    struct Configuration {
        // The bridge state file, holding the bearer token.
        QString stateURL;
        // The bridge's base address; route paths are appended to it.
        QUrl baseURL;
        // Carries the requests; null gives the client a manager of its own. The
        // manager is set to use no proxy: the bridge is on this machine.
        QNetworkAccessManager *session = nullptr;
    };

    explicit ZornBridgeClient(const Configuration &configuration);
    ZornBridgeClient(const ZornBridgeClient &) = delete;
    ZornBridgeClient &operator=(const ZornBridgeClient &) = delete;
    ~ZornBridgeClient();

    // ".brisklet/zorn-bridge.json" in the home folder.
    static QString defaultStateURL();
    // http://127.0.0.1:47823
    static QUrl defaultBaseURL();
    static Configuration defaultConfiguration();

    const Configuration &configuration() const { return m_configuration; }

    // The token of the state file when it is usable: the file decodes, the token has at
    // least 24 characters and holds no control character (it goes into a header line).
    static std::optional<QString> usableToken(const QString &stateFilePath);
    // Plain HTTP to an address of the loopback interface, given as a number.
    static bool isLoopbackAddress(const QUrl &url);

    // True when the state file holds a usable token. Reads the file on the caller's thread.
    bool isConfigured() const;

    // GET "/v1/pending": the approvals in the bridge's order.
    QCoro::Task<std::expected<QList<ZornRemoteApproval>, ZornBridgeError>> pending();
    // POST "/v1/message"; an empty image list leaves "images" out of the body.
    QCoro::Task<std::expected<void, ZornBridgeError>> send(QString sessionID, QString text,
                                                           QStringList images);
    // POST "/v1/decide"; `decision` must be "allowed-once" or "rejected", checked before anything else.
    QCoro::Task<std::expected<void, ZornBridgeError>> decide(QString id, QString decision);

private:
    // The answer's body; a struct because GCC 12 cannot compare an expected QByteArray inside a task.
    struct Answer {
        QByteArray body;
    };
    QCoro::Task<std::expected<Answer, ZornBridgeError>> request(QString path, QByteArray method,
                                                                std::optional<QByteArray> body);

    Configuration m_configuration;
    std::unique_ptr<QNetworkAccessManager> m_ownSession;
};
