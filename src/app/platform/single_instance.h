#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running Pebblewright per user: the first start listens on a local socket
// in the runtime folder; a later start hands its launch arguments over and exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,    // this process runs the application
        handedOver, // a running instance took the arguments; this one should exit 0
    };

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands the arguments to a running instance, else starts listening. When
    // neither works (an unusable runtime folder) the process runs on its own.
    Role claim(const QStringList &arguments, int timeoutMs = 2000);

    static QString defaultSocketPath();

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    bool handOver(const QStringList &arguments, int timeoutMs);
    bool listen();
    void acceptConnections();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
