/*
 * Chooses a shortcut backend from Qt's platform name and carries its key presses to the stored
 * action. The backends call trigger, which queues the action on this object's event loop instead
 * of running it inside their handler.
 */
#include "platform/global_hot_key.h"

#include "platform/portal_global_hot_key.h"
#include "platform/x11_global_hot_key.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

GlobalHotKey::GlobalHotKey(Action action)
    : m_action(std::move(action)) {}

GlobalHotKey::~GlobalHotKey() = default;

GlobalHotKey::Result GlobalHotKey::registerSystemWide(Action action) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return X11GlobalHotKey::create(std::move(action));
    }
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return PortalGlobalHotKey::create(std::move(action));
    }
    return std::unexpected(RegistrationError::eventHandler);
}

void GlobalHotKey::trigger() {
    QPointer<GlobalHotKey> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // An empty action is allowed; the queued call then does nothing.
            if (self && self->m_action) {
                self->m_action();
            }
        },
        Qt::QueuedConnection);
}
