#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The few EWMH/ICCCM reads and requests the platform layer needs from the X
// server, over Qt's own xcb connection.
class X11Session {
public:
    // None unless the application runs on the xcb platform.
    static std::optional<X11Session> current();

    xcb_connection_t *connection() const { return m_connection; }
    uint32_t root() const { return m_root; }

    uint32_t atom(const char *name) const;
    // _NET_ACTIVE_WINDOW of the root window; none when unset or 0.
    std::optional<uint32_t> activeWindow() const;
    // _NET_CLIENT_LIST of the root window.
    QList<uint32_t> clientWindows() const;
    // WM_CLASS as (instance, class).
    std::optional<std::pair<QString, QString>> windowClass(uint32_t window) const;
    std::optional<uint32_t> windowProcessId(uint32_t window) const;
    // Asks the window manager to activate the window (as a pager would).
    void requestActivation(uint32_t window) const;
    // Adds PropertyChange to this client's event mask on the root window.
    void watchRootProperties() const;

private:
    X11Session(xcb_connection_t *connection, uint32_t root);
    QByteArray property(uint32_t window, uint32_t property, uint32_t type, uint32_t length) const;

    xcb_connection_t *m_connection;
    uint32_t m_root;
};
