/*
 * Builds the inbox's top-level window around one root view and gives callers show, hide and
 * visibility control over it. A request to close the window is turned into a hide, so the view
 * keeps its state until the controller is destroyed. The window's geometry goes to the user
 * defaults as text and is read back once, at the end of construction.
 */
#include "inbox/inbox_window_controller.h"

#include "inbox/inbox_presentation.h"
#include "inbox/inbox_view.h"
#include "platform/user_defaults.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

// The inbox's top-level window: closing it only hides it, and its frame is remembered.
class InboxWindow : public QWidget {
public:
    InboxWindow()
        : QWidget(nullptr, Qt::Window)
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Saved before hide(), because saveFrame() writes nothing once the window is no longer
        // visible.
        saveFrame();
        event->ignore();
        hide();
    }
    void hideEvent(QHideEvent *event) override
    {
        saveFrame();
        QWidget::hideEvent(event);
    }

public:
    void saveFrame()
    {
        // A window that was never shown must not overwrite the stored frame with its default
        // geometry.
        if (isVisible()) {
            UserDefaults::standard().setValue(InboxWindowController::frameAutosaveName(),
                                              QString::fromLatin1(saveGeometry().toBase64()));
        }
    }
    void restoreFrame()
    {
        const auto stored = UserDefaults::standard().string(InboxWindowController::frameAutosaveName());
        if (!stored || !restoreGeometry(QByteArray::fromBase64(stored->toLatin1()))) {
            resize(1040, 680);
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                // Centres on the area left free by panels: 1920x1040 at the origin has its centre
                // at (959, 519), the window's own is (519, 339), so it moves to (440, 180).
                move(screen->availableGeometry().center() - rect().center());
            }
        }
    }
};

// The view keeps a reference to the store, so the store must outlive this controller.
InboxWindowController::InboxWindowController(LarkspurStore &store, InboxServices services, QObject *parent)
    : QObject(parent)
    , m_presentation(std::make_unique<InboxPresentation>())
    , m_window(std::make_unique<InboxWindow>())
{
    m_window->setWindowTitle(QStringLiteral("Brisklet"));
    m_window->setMinimumSize(460, 520);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new InboxView(store, *m_presentation, std::move(services), m_window.get());
    layout->addWidget(m_view);
    m_window->restoreFrame();
}

InboxWindowController::~InboxWindowController()
{
    // The view goes first, while the presentation it watches still exists.
    m_window.reset();
}

QWidget *InboxWindowController::window() const
{
    return m_window.get();
}

void InboxWindowController::showWindow()
{
    m_window->show();
    // show() changes nothing on a window that is already visible; these two calls bring it forward
    // from behind others.
    m_window->raise();
    m_window->activateWindow();
}

void InboxWindowController::hideWindow()
{
    m_window->hide();
}

bool InboxWindowController::isWindowVisible() const
{
    return m_window->isVisible();
}
