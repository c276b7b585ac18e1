#include "shell/app_window.h"

#include "design/window_room.h"
#include "platform/user_defaults.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Moving or resizing sends a stream of events; the frame is written once they settle.
constexpr int frameSaveDelayMs = 400;

} // namespace

AppWindow::AppWindow(const AppWindowSpec &spec, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_spec(spec) {
    setObjectName(spec.objectName);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!spec.miniaturizable || !spec.resizable) {
        Qt::WindowFlags flags =
            Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (spec.miniaturizable) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (spec.resizable) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
        setWindowFlags(flags);
    }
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

    bool restored = false;
    if (spec.autosaveName) {
        if (const auto frame = UserDefaults::standard().string(frameKey(*spec.autosaveName))) {
            restored = restoreGeometry(QByteArray::fromBase64(frame->toLatin1()));
        }
    }
    if (!restored) {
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
