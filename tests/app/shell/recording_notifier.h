/*
 * Test double that appends posted notifications to a public list and answers authorization
 * requests from a flag the test can flip.
 */
#pragma once

#include "platform/user_notifier.h"

#include <QList>

// Keeps every notification instead of showing it.
class RecordingNotifier : public UserNotifier {
public:
    void post(const UserNotification &notification) override { posted.append(notification); }
    QCoro::Task<bool> requestAuthorization() override { co_return authorised; }

    QList<UserNotification> posted;
    bool authorised = true;
};
