/*
 * Registers Control+Alt+Space as a system-wide key on X11 and runs an action when it is pressed.
 * create looks up the keycode for Space and the Num Lock modifier bit, grabs the key on the root
 * window, and then installs the object as a native event filter. The server delivers grabbed
 * presses through Qt's connection to nativeEventFilter, which ignores the lock bits and calls
 * trigger. Destruction undoes both steps, taking the filter out before releasing the grabs.
 */
#include "platform/x11_global_hot_key.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr xcb_keysym_t spaceKeysym = 0x0020;
constexpr xcb_keysym_t numLockKeysym = 0xff7f;

// xcb allocates its replies with malloc, so they must be released with free rather than delete.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The modifier bit Num Lock is mapped to on this server (usually Mod2).
uint16_t numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols) {
    // One keysym can sit on several keys, so this is a list that ends with XCB_NO_SYMBOL.
    XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols, numLockKeysym));
    if (!numLockCodes) {
        return 0;
    }
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The table has eight rows, Shift, Lock, Control and Mod1 to Mod5, with perModifier slots in
    // each. With two slots per row, Mod2 is row 4 at indexes 8 and 9, and a match there returns 1
    // << 4 = 16.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            for (const xcb_keycode_t *n = numLockCodes.get(); *n != XCB_NO_SYMBOL; ++n) {
                // Code 0 marks an unused slot in the table.
                if (code != 0 && code == *n) {
                    return uint16_t(1u << modifier);
                }
            }
        }
    }
    return 0;
}

} // namespace

GlobalHotKey::Result X11GlobalHotKey::create(Action action) {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return std::unexpected(RegistrationError::eventHandler);
    }
    xcb_connection_t *connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem == 0) {
        return std::unexpected(RegistrationError::eventHandler);
    }
    const uint32_t root = screens.data->root;

    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    if (!symbols) {
        return std::unexpected(RegistrationError::eventHandler);
    }
    XcbReply<xcb_keycode_t> spaceCodes(xcb_key_symbols_get_keycode(symbols.get(), spaceKeysym));
    if (!spaceCodes || spaceCodes.get()[0] == XCB_NO_SYMBOL) {
        return std::unexpected(RegistrationError::hotKey);
    }
    // Without a Num Lock mapping the mask is Caps Lock alone, and grabAll then makes two grabs
    // instead of four.
    const uint16_t locks = uint16_t(XCB_MOD_MASK_LOCK | numLockMask(connection, symbols.get()));
    std::unique_ptr<X11GlobalHotKey> hotKey(
        new X11GlobalHotKey(std::move(action), connection, root, spaceCodes.get()[0],
                            XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, locks));
    // On refusal the unique_ptr destroys the object; the filter is not installed yet at this
    // point.
    if (!hotKey->grabAll()) {
        return std::unexpected(RegistrationError::hotKey);
    }
    // Qt does not own the filter, so the object must stay alive while installed; its destructor
    // removes it.
    QCoreApplication::instance()->installNativeEventFilter(hotKey.get());
    return hotKey;
}

X11GlobalHotKey::X11GlobalHotKey(Action action, xcb_connection_t *connection, uint32_t root, uint8_t keycode,
                                 uint16_t modifiers, uint16_t ignoredLocks)
    : GlobalHotKey(std::move(action))
    , m_connection(connection)
    , m_root(root)
    , m_keycode(keycode)
    , m_modifiers(modifiers)
    , m_ignoredLocks(ignoredLocks) {}

X11GlobalHotKey::~X11GlobalHotKey() {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    ungrabAll();
}

bool X11GlobalHotKey::grabAll() {
    // Every combination of the lock bits, so Caps Lock or Num Lock being on does not hide the key.
    QList<uint16_t> variants;
    // Counts through all values up to the mask and keeps those made of lock bits alone. With Caps
    // Lock 2 and Num Lock 16 the mask is 18, which keeps 0, 2, 16 and 18; joined with Control+Alt
    // (12) they give 12, 14, 28 and 30.
    for (uint16_t locks = 0; locks <= m_ignoredLocks; ++locks) {
        if ((locks & ~m_ignoredLocks) == 0) {
            variants.append(uint16_t(m_modifiers | locks));
        }
    }
    for (const uint16_t modifiers : variants) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, m_keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict, so a refusal is known before the next grab. m_grabbed
        // therefore holds just the grabs that succeeded, which is what ungrabAll releases.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error) {
            // BadAccess: another client holds the combination. Any other error means the same to the user.
            ungrabAll();
            return false;
        }
        m_grabbed.append(modifiers);
    }
    return true;
}

void X11GlobalHotKey::ungrabAll() {
    for (const uint16_t modifiers : std::as_const(m_grabbed)) {
        xcb_ungrab_key(m_connection, m_keycode, m_root, modifiers);
    }
    if (!m_grabbed.isEmpty()) {
        // Ungrab requests are buffered by xcb; without the flush the key could stay taken until
        // something else is sent.
        xcb_flush(m_connection);
    }
    m_grabbed.clear();
}

bool X11GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit of response_type marks events made with SendEvent, so it is masked off to leave
    // the type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    const uint16_t significant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    // Lock bits are left out of the comparison: a press with both locks on has state 30, which
    // masks down to 12 and matches. An extra Shift or Super stays in the result and is rejected.
    if (press->detail != m_keycode || (press->state & significant) != m_modifiers) {
        return false;
    }
    trigger();
    // True ends Qt's handling of the event, so the press does not reach a widget as well.
    return true;
}
