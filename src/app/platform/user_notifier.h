#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// One local notification: a title, a body and an identifier of its own so no
// notification replaces another.
struct UserNotification {
    QString identifier;
    QString title;
    QString body;

    bool operator==(const UserNotification &) const = default;
};

// Posts notifications to the desktop.
class UserNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~UserNotifier() override;

    // Fire and forget: the outcome is not reported.
    virtual void post(const UserNotification &notification) = 0;
    // Whether notifications can be shown (on Linux: the notification service answers).
    virtual QCoro::Task<bool> requestAuthorization() = 0;

    // The process-wide notifier; tests install a fake with setStandard.
    static UserNotifier &standard();
    // Does not take ownership; nullptr restores the desktop notifier.
    static void setStandard(UserNotifier *notifier);
};
