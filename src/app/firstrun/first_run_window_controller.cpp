/*
 * Builds the first-run window with its view inside and turns the view's finish signal into the
 * owner's callback. The view calls a lambda that closes the window at once and queues m_onFinish
 * on a zero timer, so the callback runs after the click handler has returned. showWindow can be
 * called repeatedly on the same window.
 */
#include "firstrun/first_run_window_controller.h"

#include "firstrun/first_run_view.h"

#include "design/brisklet_fonts.h"
#include "l10n/l10n.h"
#include "shell/app_window.h"

#include <QTimer>

FirstRunWindowController::FirstRunWindowController(std::function<void()> onFinish,
                                                   std::optional<int> initialStep, QObject *parent)
    : QObject(parent)
    , m_onFinish(std::move(onFinish))
    , m_window(std::make_unique<AppWindow>(AppWindowSpec{
          .objectName = QStringLiteral("firstRunWindow"),
          .contentSize = QSize(briskletScaled(680), briskletScaled(400)),
          .title = L10n::text(QStringLiteral("欢迎使用 Brisklet")),
          .minimumSize = std::nullopt,
          .autosaveName = std::nullopt,
          .miniaturizable = false,
          .resizable = false,
      })) {

    // The view holds the lambda, so it captures a guarded pointer that reads as null once this
    // controller is destroyed.
    QPointer<FirstRunWindowController> self(this);
    m_view = new FirstRunView(
        [self] {
            if (!self) {
                return;
            }
            self->m_window->close();
            // Later, so the owner can drop this controller without pulling the clicked button away.
            QTimer::singleShot(0, self, [self] {
                if (self && self->m_onFinish) {
                    self->m_onFinish();
                }
            });
        },
        initialStep);
    m_window->setRootView(m_view);
}

FirstRunWindowController::~FirstRunWindowController() = default;

void FirstRunWindowController::showWindow() {
    m_window->show();
    // For a window that is already visible show() changes nothing, so raising and activating bring
    // it forward.
    m_window->raise();
    m_window->activateWindow();
}
