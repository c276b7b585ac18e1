/*
 * Tells which X11 application owns the active window, or nothing when there is no X11 session.
 * createForSession picks the source; the X11 one reads the active window on demand and also
 * filters native events for root window property changes. Both ways build their answer in
 * frontmost, and m_lastReported keeps the filter from announcing the same window twice in a row.
 */
#include "platform/front_application.h"

#include "platform/x11_front_application_source.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <unistd.h>

namespace {

class UnknownFrontApplicationSource : public FrontApplicationSource {
public:
    std::optional<FrontApplication> frontmost() const override { return std::nullopt; }
};

} // namespace

FrontApplicationSource::~FrontApplicationSource() = default;

std::unique_ptr<FrontApplicationSource> FrontApplicationSource::createForSession() {
    if (auto session = X11Session::current()) {
        return std::make_unique<X11FrontApplicationSource>(*session);
    }
    return std::make_unique<UnknownFrontApplicationSource>();
}

X11FrontApplicationSource::X11FrontApplicationSource(X11Session session, QObject *parent)
    : FrontApplicationSource(parent)
    , m_session(session)
    , m_activeWindowAtom(session.atom("_NET_ACTIVE_WINDOW")) {
    // Watching starts before the first read, so a switch that follows the read still produces an
    // event to compare with m_lastReported.
    m_session.watchRootProperties();
    m_lastReported = m_session.activeWindow();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11FrontApplicationSource::~X11FrontApplicationSource() {
    // At exit the application object may already be gone, and the filter list with it.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11FrontApplicationSource::isOwnWindow(uint32_t window) const {
    const auto windows = QGuiApplication::allWindows();
    for (const QWindow *own : windows) {
        // handle() is tested first because winId() would create a native window for a QWindow that
        // has none yet.
        if (own->handle() && own->winId() == window) {
            return true;
        }
    }
    // A window Qt does not list still counts as ours when its process id matches; one without a
    // known id counts as foreign.
    const auto pid = m_session.windowProcessId(window);
    return pid && *pid == uint32_t(::getpid());
}

std::optional<FrontApplication> X11FrontApplicationSource::frontmost() const {
    const auto window = m_session.activeWindow();
    if (!window) {
        return std::nullopt;
    }
    FrontApplication application;
    if (const auto windowClass = m_session.windowClass(*window)) {
        // The second name wins and the first stands in when it is empty. With both empty the
        // identifier stays unset, but an application is still returned.
        const QString &name = windowClass->second.isEmpty() ? windowClass->first : windowClass->second;
        if (!name.isEmpty()) {
            application.identifier = name;
        }
    }
    application.isCurrentApplication = isOwnWindow(*window);
    return application;
}

bool X11FrontApplicationSource::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so 156 (128 + 28) is still the
    // property event 28.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window != m_session.root() || notify->atom != m_activeWindowAtom) {
        return false;
    }
    // Window managers rewrite the property without a change; report real switches only.
    const auto window = m_session.activeWindow();
    if (window == m_lastReported) {
        return false;
    }
    // Stored even when no window is active, so going from A to none and back to A reports A again.
    m_lastReported = window;
    if (const auto application = frontmost()) {
        Q_EMIT activated(*application);
    }
    return false;
}
