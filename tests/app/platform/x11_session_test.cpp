// These run only on the xcb platform: the black-box script starts this program
// under Xvfb with QT_QPA_PLATFORM=xcb; under the offscreen platform they skip.
#include "platform/front_application.h"
#include "platform/x11_global_hot_key.h"
#include "platform/x11_session.h"
#include "platform/xdg_workspace.h"

#include "support/run_task.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Another X client, as another application would be.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        // The null arguments above take the display from DISPLAY. The root is that of the first
        // screen in the setup data, which belongs to the connection and is not freed here.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    xcb_connection_t *connection() const { return m_connection; }
    uint32_t root() const { return m_root; }

    // Creates the atom when the server does not know the name yet (only_if_exists is 0) and waits
    // for the answer. Without a reply the result is 0, the value of XCB_ATOM_NONE.
    uint32_t atom(const char *name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : 0;
    }

    // WM_CLASS holds two null-terminated strings, the instance and then the class. Callers
    // therefore pass the length by hand: "kitty\0kitty\0" is 6 + 6 = 12 bytes, while a QByteArray
    // made from the literal alone would stop at the first null. The window is not mapped; it only
    // carries the property.
    uint32_t createWindow(const QByteArray &instanceAndClass) {
        const uint32_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, uint32_t(instanceAndClass.size()), instanceAndClass.constData());
        sync();
        return window;
    }

    // Replaces the whole property on the root, as a window manager does. With format 32 the length
    // counts four-byte items, so it is the number of windows and not of bytes.
    void setRootWindows(const char *property, const QList<uint32_t> &windows) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom(property), XCB_ATOM_WINDOW, 32,
                            uint32_t(windows.size()), windows.constData());
        sync();
    }

    // A round trip: the server has applied every request sent so far before another
    // client (the code under test) looks.
    void sync() {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection;
    uint32_t m_root = 0;
};

class X11Test : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no body opens an X connection without a
    // server.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run by the black-box script under Xvfb)";
        }
    }

    static void xdotool(const QStringList &arguments) {
        // A program that cannot be started gives a non-zero value (-2) as well. The assertion
        // leaves only this helper, so the calling test goes on after a failure here.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
    }
};

TEST_F(X11Test, ControlAltSpaceRunsTheActionWhateverLockIsOnAndNothingElseDoes) {
    int presses = 0;
    auto registered = X11GlobalHotKey::create([&] { ++presses; });
    ASSERT_TRUE(registered.has_value());

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }));

    // A key grab matches the exact modifier state, so one for Control+Alt alone would not fire
    // with the Lock bit set. The second Caps_Lock turns the lock off again for the keys typed
    // later.
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    ASSERT_TRUE(waitUntil([&] { return presses == 2; }));

    // Combinations with a modifier missing or one too many; a grab that ignored modifiers would
    // count them.
    for (const char *other :
         {"space", "ctrl+space", "alt+space", "super+ctrl+alt+space", "ctrl+alt+shift+space"}) {
        xdotool({QStringLiteral("key"), QString::fromLatin1(other)});
    }
    // Keys arrive in order: once the hot key typed after them has run, none of them counted.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
    // At least 3, not exactly 3, so that a wrongly counted key ends the wait too and fails the
    // exact check below: one stray press would make it 4.
    ASSERT_TRUE(waitUntil([&] { return presses >= 3; }));
    EXPECT_EQ(presses, 3);

    // Released with the object: another client can take the key afterwards.
    registered->reset();
    OtherClient other;
    const xcb_keycode_t space = 65; // Space on the Xvfb default keymap
    // The checked form keeps the error for this one request. A key still grabbed by another client
    // gives an access error; null means that the grab was granted.
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(other.connection(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                             space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(other.connection(), cookie), &std::free);
    EXPECT_EQ(error, nullptr);
}

TEST_F(X11Test, AKeyHeldByAnotherClientIsARegistrationFailure) {
    OtherClient other;
    // Grab every keycode with Control+Alt, so whichever code Space has is taken.
    xcb_grab_key(other.connection(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XCB_GRAB_ANY,
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The same round trip as in sync(): without it the hot key's own request could reach the
    // server before this grab and succeed.
    xcb_flush(other.connection());
    std::free(
        xcb_get_input_focus_reply(other.connection(), xcb_get_input_focus(other.connection()), nullptr));

    auto registered = X11GlobalHotKey::create([] {});
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), GlobalHotKey::RegistrationError::hotKey);
}

TEST_F(X11Test, FrontApplicationFollowsTheActiveWindowsClass) {
    OtherClient other;
    const uint32_t terminal = other.createWindow(QByteArray("kitty\0kitty\0", 12));
    const uint32_t files = other.createWindow(QByteArray("nautilus\0org.gnome.Nautilus\0", 29));

    auto source = FrontApplicationSource::createForSession();
    // The property is first set after the source and the spy exist, so the three changes below are
    // expected to bring the count to 1, 2 and 3.
    QSignalSpy activated(source.get(), &FrontApplicationSource::activated);
    other.setRootWindows("_NET_ACTIVE_WINDOW", {terminal});
    ASSERT_TRUE(waitUntil([&] { return activated.count() == 1; }));
    EXPECT_EQ(activated.at(0).at(0).value<FrontApplication>(),
              (FrontApplication{QStringLiteral("kitty"), false}));

    other.setRootWindows("_NET_ACTIVE_WINDOW", {files});
    ASSERT_TRUE(waitUntil([&] { return activated.count() == 2; }));
    // Instance and class differ for this window, which shows that the second WM_CLASS string is
    // the one reported.
    EXPECT_EQ(source->frontmost(), (FrontApplication{QStringLiteral("org.gnome.Nautilus"), false}));

    // One of our own windows in front is this application.
    QWidget own;
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    // Showing a window does not set this property; that is a window manager's task, which the test
    // takes on here too.
    other.setRootWindows("_NET_ACTIVE_WINDOW", {uint32_t(own.winId())});
    ASSERT_TRUE(waitUntil([&] { return activated.count() == 3; }));
    EXPECT_TRUE(activated.at(2).at(0).value<FrontApplication>().isCurrentApplication);
}

TEST_F(X11Test, ActivatingARunningApplicationAsksTheWindowManager) {
    OtherClient windowManager;
    // Stand in for the window manager: it receives the activation requests sent to the root.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(windowManager.connection(), windowManager.root(), XCB_CW_EVENT_MASK, &mask);
    const uint32_t codex = windowManager.createWindow(QByteArray("codex\0Codex\0", 12));
    // The wanted window comes second, so code that took the first entry would name the wrong
    // window in its request.
    windowManager.setRootWindows("_NET_CLIENT_LIST",
                                 {windowManager.createWindow(QByteArray("a\0b\0", 4)), codex});

    XdgWorkspace workspace;
    EXPECT_FALSE(workspace.activateRunningApplication({QStringLiteral("not-running")}));
    // The names are alternatives: the window's WM_CLASS does not contain com.openai.codex, but its
    // instance equals the second name, codex.
    ASSERT_TRUE(
        workspace.activateRunningApplication({QStringLiteral("com.openai.codex"), QStringLiteral("codex")}));

    const uint32_t activeAtom = windowManager.atom("_NET_ACTIVE_WINDOW");
    bool received = false;
    QDeadlineTimer deadline(3000);
    // This connection is not part of Qt's event loop, so it is polled by hand, and the 10 ms waits
    // let Qt's own events run in between.
    while (!received && !deadline.hasExpired()) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_poll_for_event(windowManager.connection()), &std::free);
        if (!event) {
            QTest::qWait(10);
            continue;
        }
        // The top bit of response_type marks an event sent by another client, as this request is.
        // Unmasked, it would read 33 + 128 = 161 and not equal XCB_CLIENT_MESSAGE, which is 33.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event.get());
            received = message->type == activeAtom && message->window == codex;
        }
    }
    EXPECT_TRUE(received);
}

} // namespace
