#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <expected>

// Idea sync as the shell drives it (status menu, launch, quit); ShellIdeaSync
// is the real one.
class IdeaSyncControlling : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~IdeaSyncControlling() override = default;

    virtual bool isEnabled() const = 0;
    virtual bool isAvailable() const = 0;
    // A Chinese key of the translation table.
    virtual QString statusMessage() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> synchronizeNow() = 0;
    // The 15-second loop: runs until stopLoop().
    virtual void startLoop() = 0;
    virtual void stopLoop() = 0;
};

// The local-network server for the phone, as the shell starts and stops it.
// The remote package provides the implementation.
class RemoteContinuationServing : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~RemoteContinuationServing() override = default;

    // Fails when the listener cannot be created; does nothing when listening.
    virtual std::expected<void, QString> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual QString pairingCode() const = 0;
};
