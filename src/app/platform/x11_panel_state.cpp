/*
 * Asks the window manager to keep a window above others or show it on every desktop. Both public
 * functions check for an xcb connection and an existing native window, build the five data words
 * of an EWMH message, and pass them to sendToRoot. The requests are one-way, so whether the window
 * manager complies is not reported.
 */
#include "platform/x11_panel_state.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_connection_t *connection() {
    // Any platform other than xcb gives null here, and that is how callers turn into no-ops
    // elsewhere.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Blocks for a round trip to the server. The 0 lets the server create a missing atom, so
// XCB_ATOM_NONE means the request itself failed.
xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    return geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
}

// A client message to the root window, the way EWMH asks to change a mapped window's state.
void sendToRoot(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]) {
    const xcb_window_t root = rootOf(c, window);
    if (root == XCB_WINDOW_NONE || type == XCB_ATOM_NONE) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i) {
        event.data.data32[i] = data[i];
    }
    // The window manager selects these substructure events on the root window, so this mask is
    // what routes the message to it.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

} // namespace

namespace X11PanelState {

void setAbove(QWidget *window, bool above) {
    xcb_connection_t *c = connection();
    // windowHandle is tested before winId is called, because winId would create a native window
    // where none exists yet.
    if (!c || !window || !window->windowHandle()) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Word 0 is the action, 1 to add and 0 to remove. Word 1 is the state to change, word 2 an
    // unused second state, and word 3 names a normal application as the source.
    const uint32_t data[5] = {above ? 1u : 0u, atom(c, "_NET_WM_STATE_ABOVE"), 0, 1, 0};
    sendToRoot(c, id, atom(c, "_NET_WM_STATE"), data);
}

void setOnAllDesktops(QWidget *window) {
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle()) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const uint32_t all = 0xFFFFFFFFu;
    // The property for a window manager that reads it at map time, the message for one that is running.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    // Here the source indication is word 1, not word 3 as in setAbove. The flush in sendToRoot
    // also pushes out the buffered property change.
    const uint32_t data[5] = {all, 1, 0, 0, 0};
    sendToRoot(c, id, desktop, data);
}

} // namespace X11PanelState
