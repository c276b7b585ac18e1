/*
 * Reads window properties from the X server and sends it activation and event-mask requests.
 * current() borrows Qt's xcb connection and the first screen's root window, and the typed readers
 * all go through property(), which returns raw bytes or an empty array. Each read waits for the
 * server's reply, whereas the requests are flushed without waiting for a result.
 */
#include "platform/x11_session.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

} // namespace

X11Session::X11Session(xcb_connection_t *connection, uint32_t root)
    : m_connection(connection)
    , m_root(root) {}

// The connection stays Qt's: a session is a pair of plain values that can be copied freely but
// must not be used after the application is gone.
std::optional<X11Session> X11Session::current() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x11->connection()));
    if (screens.rem == 0) {
        return std::nullopt;
    }
    return X11Session(x11->connection(), screens.data->root);
}

// The 0 has the server create an unknown atom, so XCB_ATOM_NONE signals a failed request, not a
// missing name.
uint32_t X11Session::atom(const char *name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

// length counts 32-bit units, not bytes: 1 reads up to 4 bytes and 256 up to 1024. If the stored
// type differs from the requested one the server sends no value, so the result is empty then too.
QByteArray X11Session::property(uint32_t window, uint32_t property, uint32_t type, uint32_t length) const {
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, length), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return {};
    }
    const int size = xcb_get_property_value_length(reply.get());
    // Copies the bytes, because the value lies inside the reply, which is freed on return.
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), size);
}

std::optional<uint32_t> X11Session::activeWindow() const {
    const QByteArray value = property(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (value.size() < 4) {
        return std::nullopt;
    }
    uint32_t window = 0;
    // memcpy avoids reading a uint32_t through a char pointer that may not be aligned for it.
    std::memcpy(&window, value.constData(), 4);
    return window == 0 ? std::nullopt : std::optional<uint32_t>(window);
}

QList<uint32_t> X11Session::clientWindows() const {
    // Reads at most 4096 windows; any beyond that are left out.
    const QByteArray value = property(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    QList<uint32_t> windows;
    // A trailing partial entry is ignored: 10 bytes would give two windows.
    for (qsizetype i = 0; i + 4 <= value.size(); i += 4) {
        uint32_t window = 0;
        std::memcpy(&window, value.constData() + i, 4);
        windows.append(window);
    }
    return windows;
}

std::optional<std::pair<QString, QString>> X11Session::windowClass(uint32_t window) const {
    const QByteArray value = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // The property holds two null-terminated strings: "xterm\0XTerm\0" splits into "xterm",
    // "XTerm" and an empty tail. value() returns an empty string when the second one is absent.
    const QList<QByteArray> parts = value.split('\0');
    const QString instance = QString::fromLocal8Bit(parts.value(0));
    const QString className = QString::fromLocal8Bit(parts.value(1));
    return std::pair(instance, className);
}

std::optional<uint32_t> X11Session::windowProcessId(uint32_t window) const {
    const QByteArray value = property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (value.size() < 4) {
        return std::nullopt;
    }
    uint32_t pid = 0;
    std::memcpy(&pid, value.constData(), 4);
    return pid;
}

void X11Session::requestActivation(uint32_t window) const {
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source: pager, which window managers honour without focus-stealing checks
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

void X11Session::watchRootProperties() const {
    std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root),
                                        nullptr));
    // Setting the event mask replaces this client's earlier selection on the window. Qt shares the
    // connection, so its current bits are read first and kept; otherwise Qt would stop receiving
    // its own root events.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}
