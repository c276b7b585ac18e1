/*
 * Joins a front-application source with Qt's native event filter. The filter base is private, so
 * callers see just the source interface, and the object keeps its own X11Session value for
 * reaching the connection and the root window.
 */
#pragma once

#include "platform/front_application.h"
#include "platform/x11_session.h"

#include <QAbstractNativeEventFilter>

// Follows the root window's _NET_ACTIVE_WINDOW and reports the active
// window's WM_CLASS.
class X11FrontApplicationSource : public FrontApplicationSource, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11FrontApplicationSource(X11Session session, QObject *parent = nullptr);
    ~X11FrontApplicationSource() override;

    std::optional<FrontApplication> frontmost() const override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool isOwnWindow(uint32_t window) const;

    X11Session m_session;
    uint32_t m_activeWindowAtom;
    std::optional<uint32_t> m_lastReported;
};
