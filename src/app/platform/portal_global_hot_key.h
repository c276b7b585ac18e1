#pragma once

#include "platform/global_hot_key.h"

#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

// Control+Alt+Space through the org.freedesktop.portal.GlobalShortcuts portal
// (Wayland desktops that offer it). The portal answers asynchronously, so a
// refused binding arrives later as registrationFailed().
class PortalGlobalHotKey : public GlobalHotKey {
    Q_OBJECT

public:
    static Result create(Action action);
    ~PortalGlobalHotKey() override;

private:
    explicit PortalGlobalHotKey(Action action);

    void createSession();
    void bindShortcuts();
    // Sends a portal call whose answer arrives as a Response signal on a request object.
    void callWithResponse(const QString &method, const QVariantList &arguments, const char *responseSlot);

private Q_SLOTS:
    void onSessionCreated(uint response, const QVariantMap &results);
    void onShortcutsBound(uint response, const QVariantMap &results);
    void onActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong timestamp,
                     const QVariantMap &options);

private:
    QString m_sessionHandle;
    int m_tokenCounter = 0;
};
