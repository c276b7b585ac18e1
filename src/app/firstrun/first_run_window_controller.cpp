#include "firstrun/first_run_window_controller.h"

#include "firstrun/first_run_view.h"

#include "l10n/l10n.h"

#include <QTimer>
#include <QVBoxLayout>

FirstRunWindowController::FirstRunWindowController(std::function<void()> onFinish,
                                                   std::optional<int> initialStep, QObject *parent)
    : QObject(parent)
    , m_onFinish(std::move(onFinish))
    , m_window(std::make_unique<QWidget>(nullptr, Qt::Window)) {
    m_window->setObjectName(QStringLiteral("firstRunWindow"));
    m_window->setWindowTitle(L10n::text(QStringLiteral("欢迎使用 Brisklet")));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);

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
        initialStep, m_window.get());
    layout->addWidget(m_view);
    m_window->setFixedSize(680, 400);
}

FirstRunWindowController::~FirstRunWindowController() = default;

void FirstRunWindowController::showWindow() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
