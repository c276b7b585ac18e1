/*
 * Forwards start, stop, the running state and the pairing code to the server it owns, adding no
 * state or checks, so a failed start reaches the caller with the server's own error text.
 */
#include "shell/lan_remote_service.h"

#include "remote/lan_remote_server.h"

LanRemoteService::LanRemoteService(std::unique_ptr<LANRemoteServer> server, QObject *parent)
    : RemoteContinuationServing(parent)
    , m_server(std::move(server)) {}

LanRemoteService::~LanRemoteService() = default;

std::expected<void, QString> LanRemoteService::start() {
    return m_server->start();
}

void LanRemoteService::stop() {
    m_server->stop();
}

bool LanRemoteService::isRunning() const {
    return m_server->isRunning();
}

QString LanRemoteService::pairingCode() const {
    return m_server->pairingCode();
}
