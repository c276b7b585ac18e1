#pragma once

#include "platform/global_hot_key.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>

struct xcb_connection_t;

// Control+Alt+Space as a passive key grab on the X11 root window, also with
// the Caps Lock and Num Lock variants so the key works whatever lock is on.
class X11GlobalHotKey : public GlobalHotKey, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Fails with hotKey when the X server refuses a grab (BadAccess: another
    // client holds the combination) and with eventHandler without X11.
    static Result create(Action action);
    ~X11GlobalHotKey() override;

private:
    X11GlobalHotKey(Action action, xcb_connection_t *connection, uint32_t root, uint8_t keycode,
                    uint16_t modifiers, uint16_t ignoredLocks);

    bool grabAll();
    void ungrabAll();
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    xcb_connection_t *m_connection;
    uint32_t m_root;
    uint8_t m_keycode;
    uint16_t m_modifiers;
    uint16_t m_ignoredLocks;
    QList<uint16_t> m_grabbed;
};
