/*
 * Puts a LANRemoteServer, owned here for the service's whole life, behind the start and stop
 * interface that the shell uses.
 */
#pragma once

#include "shell/later_services.h"

#include <memory>

class LANRemoteServer;

// The local-network server as the shell holds it.
class LanRemoteService : public RemoteContinuationServing {
    Q_OBJECT

public:
    explicit LanRemoteService(std::unique_ptr<LANRemoteServer> server, QObject *parent = nullptr);
    ~LanRemoteService() override;

    std::expected<void, QString> start() override;
    void stop() override;
    bool isRunning() const override;
    QString pairingCode() const override;

    // The reference is valid only while this service lives, and the constructor must have received
    // a non-null server.
    LANRemoteServer &server() const { return *m_server; }

private:
    std::unique_ptr<LANRemoteServer> m_server;
};
