#include "shell/app_window.h"

#include "design/window_room.h"
#include "platform/user_defaults.h"
#include "shell/window_placement.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

// Moving or resizing sends a stream of events; the frame is written once they settle.
constexpr int frameSaveDelayMs = 400;

// Given at construction: changing the flags of a window placed from its saved geometry moves it
// by the window manager's frame.
Qt::WindowFlags flagsFor(const AppWindowSpec &spec) {
    Qt::WindowFlags flags = Qt::Window;
    if (!spec.miniaturizable || !spec.resizable) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (spec.miniaturizable) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (spec.resizable) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (spec.floating) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    return flags;
}

// The window manager's frame around the window when its geometry was saved: from format 3 on,
// Qt's saved geometry holds both the frame's and the content's rectangle. None when the frame
// was not known then.
std::optional<QMargins> savedFrameMargins(const QByteArray &saved) {
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    QRect content;
    stream >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 3) {
        return std::nullopt;
    }
    stream >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> content;
    if (stream.status() != QDataStream::Ok || !frame.contains(content)) {
        return std::nullopt;
    }
    const QMargins margins(content.left() - frame.left(), content.top() - frame.top(),
                           frame.right() - content.right(), frame.bottom() - content.bottom());
    if (margins.isNull()) {
        return std::nullopt;
    }
    return margins;
}

} // namespace

AppWindow::AppWindow(const AppWindowSpec &spec, QWidget *parent)
    : QWidget(parent, flagsFor(spec))
    , m_spec(spec) {
    setObjectName(spec.objectName);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(spec.title);
    // On a small screen or at a large desktop font the designed sizes can exceed the screen.
    const QSize contentSize = fittedWindowSize(spec.contentSize);
    if (spec.minimumSize) {
        setMinimumSize(fittedWindowSize(*spec.minimumSize));
    }
    if (!spec.resizable) {
        setFixedSize(contentSize);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(frameSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &AppWindow::saveFrame);

    if (!restoreFrame()) {
        resize(contentSize);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            move(available.center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
        }
    }
}

AppWindow::~AppWindow() = default;

QString AppWindow::frameKey(const QString &autosaveName) {
    return QStringLiteral("WindowFrames/") + autosaveName;
}

bool AppWindow::restoreFrame() {
    if (!m_spec.autosaveName) {
        return false;
    }
    const auto saved = UserDefaults::standard().string(frameKey(*m_spec.autosaveName));
    if (!saved) {
        return false;
    }
    const QByteArray bytes = QByteArray::fromBase64(saved->toLatin1());
    if (!restoreGeometry(bytes)) {
        return false;
    }
    // A frame saved on a larger screen, or partly off the screen, comes back whole on the
    // screen it is mostly on.
    const QMargins frameMargins = savedFrameMargins(bytes).value_or(estimatedWindowFrame());
    const QRect frame = geometry().marginsAdded(frameMargins);
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect inside = keptInside(frame, screen->availableGeometry());
        if (inside != frame) {
            setGeometry(inside.marginsRemoved(frameMargins));
        }
    }
    return true;
}

void AppWindow::setRootView(QWidget *view) {
    if (m_rootView) {
        layout()->removeWidget(m_rootView);
        delete m_rootView;
    }
    m_rootView = view;
    if (view) {
        layout()->addWidget(view);
    }
}

void AppWindow::closeEvent(QCloseEvent *event) {
    if (m_spec.closeHides) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

void AppWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_saveTimer->isActive()) {
        m_saveTimer->stop();
        saveFrame();
    }
}

void AppWindow::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    saveFrameSoon();
}

void AppWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    saveFrameSoon();
}

void AppWindow::saveFrameSoon() {
    if (m_spec.autosaveName && isVisible()) {
        m_saveTimer->start();
    }
}

void AppWindow::saveFrame() {
    if (m_spec.autosaveName) {
        UserDefaults::standard().setValue(frameKey(*m_spec.autosaveName),
                                          QString::fromLatin1(saveGeometry().toBase64()));
    }
}
