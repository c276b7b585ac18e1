/*
 * Shows and hides a borderless capture window with short animations, and closes it when the
 * application loses focus. The panel's Escape key, the view's callbacks and the focus monitor all
 * end in hide(), which flushes the draft and fades out, while show() places the window and fades
 * it in. One animation runs at a time, held in m_animation, with m_animationFadesOut telling its
 * direction. A counter, m_presentationGeneration, goes up with each show() and each hide() of a
 * visible panel, so the delayed end of an old fade-out can tell that it has been overtaken.
 */
#include "capture/capture_panel_controller.h"

#include "capture/capture_panel_view.h"
#include "capture/panel_placement.h"
#include "platform/x11_panel_state.h"
#include "shell/native_text_editor.h"

#include "l10n/l10n.h"
#include "store/larkspur_store.h"

#include <QAnimationGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

// The borderless panel window. Escape that reaches it hides it; dragging its background moves it.
class CapturePanel : public QWidget {
public:
    explicit CapturePanel(CapturePanelController *controller)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
        , m_controller(controller) {}

    // The view keeps its fixed size; while the panel grows in from a smaller frame it stays centred.
    void setContent(QWidget *content) {
        // Only remembers and centres the widget without reparenting it, so the content must
        // already be a child of the panel.
        m_content = content;
        centreContent();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Goes through the controller rather than QWidget::hide(), so the draft is flushed and the
        // fade runs. Escape with a modifier is left to the base class.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            if (m_controller) {
                m_controller->hide();
            }
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override {
        // The window handle is null until the native window exists. The drag itself is handed to
        // the window system, so no mouse-move handling is needed here.
        if (event->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
        }
        QWidget::mousePressEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        centreContent();
    }

private:
    void centreContent() {
        if (m_content) {
            // The offset may be negative: with the panel 10 narrower and 6 lower than its content,
            // the content sits at (-5, -3) and is cut evenly on all sides.
            m_content->move((width() - m_content->width()) / 2, (height() - m_content->height()) / 2);
        }
    }

    QPointer<CapturePanelController> m_controller;
    QPointer<QWidget> m_content;
};

CapturePanelController::CapturePanelController(LarkspurStore &store, std::function<void()> onOpenInbox,
                                               QObject *parent)
    : CapturePanelController(store, std::move(onOpenInbox), Options{}, parent) {}

CapturePanelController::CapturePanelController(LarkspurStore &store, std::function<void()> onOpenInbox,
                                               Options options, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_options(std::move(options))
    , m_panel(std::make_unique<CapturePanel>(this)) {
    m_panel->setObjectName(QStringLiteral("capturePanel"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    // No title bar shows it; a window list does, beside the inbox's "Brisklet".
    QString capture = L10n::text(QStringLiteral("记录想法…"));
    // The ellipsis suits a prompt but not a title: "记录想法…" becomes "Brisklet · 记录想法".
    if (capture.endsWith(QChar(0x2026))) {
        capture.chop(1);
    }
    m_panel->setWindowTitle(QStringLiteral("Brisklet · ") + capture);
    m_panel->setGeometry(QRect(QPoint(0, 0), capturePanelSize()));

    // The view keeps these callbacks, so each one checks that the controller still exists before
    // it uses it.
    QPointer<CapturePanelController> self(this);
    CapturePanelView::Callbacks callbacks{
        .onSave =
            [self] {
                // The panel closes only when the save reports success; otherwise it stays open
                // with the draft in it.
                if (self && self->m_store.saveCurrent()) {
                    self->hide();
                }
            },
        .onQueue =
            [self] {
                if (self) {
                    // The store is passed as a parameter because a coroutine copies its parameters
                    // into its frame. A capture would live in the temporary lambda, which is gone
                    // once this statement ends, while the coroutine may still be suspended.
                    // Nothing waits for the task, and the panel is not hidden here.
                    [](LarkspurStore *store) -> QCoro::Task<> {
                        co_await store->queueCurrent();
                    }(&self->m_store);
                }
            },
        .onNewCapture =
            [self] {
                if (self) {
                    self->m_store.newCapture();
                }
            },
        .onOpenInbox = std::move(onOpenInbox),
        .onClose =
            [self] {
                if (self) {
                    self->hide();
                }
            },
    };
    // The panel is the view's parent and deletes it, so m_view is a plain pointer that is valid as
    // long as m_panel.
    m_view = new CapturePanelView(m_store, std::move(callbacks), m_panel.get());
    m_view->setLocale(L10n::language() == AppLanguage::mandarin ? QLocale(QLocale::Chinese, QLocale::China)
                                                                : QLocale(QLocale::English));
    m_panel->setContent(m_view);
}

CapturePanelController::~CapturePanelController() {
    removeDismissMonitor();
    stopAnimation();
    // Down at once, whatever fade was running: a replaced controller leaves nothing on screen.
    m_panel->hide();
}

QWidget *CapturePanelController::window() const {
    return m_panel.get();
}

// Gives the rectangle around the save and queue buttons in screen coordinates, or an empty one
// while the panel is hidden.
QRect CapturePanelController::actionArea() const {
    if (!m_panel->isVisible()) {
        return {};
    }
    // The footer's buttons keep their place from the panel's bottom-right corner; while the
    // panel grows in, that corner is still on its way to the frame it grows to.
    QRect frame = m_panel->geometry();
    // A fade-out is a lone property animation, not a group, so this matches only a running
    // fade-in. With reduced motion that group has no geometry animation, and the current frame is
    // used.
    if (auto *growing = qobject_cast<QAnimationGroup *>(m_animation.data());
        growing && !m_animationFadesOut && growing->state() == QAbstractAnimation::Running) {
        for (int i = 0; i < growing->animationCount(); ++i) {
            auto *grow = qobject_cast<QPropertyAnimation *>(growing->animationAt(i));
            if (grow && grow->propertyName() == "geometry") {
                frame = grow->endValue().toRect();
            }
        }
    }
    QRect area;
    for (const QWidget *button :
         {static_cast<QWidget *>(m_view->saveButton()), static_cast<QWidget *>(m_view->queueButton())}) {
        area |= QRect(button->mapTo(m_panel.get(), QPoint(0, 0)), button->size());
    }
    const QPoint fromCorner = area.topLeft() - QPoint(m_panel->width(), m_panel->height());
    // The corner is the top left plus the size, since QRect::bottomRight() lies one pixel further
    // in: a frame at x 100 and 50 wide ends at 150 here, but its right() is 149.
    return QRect(frame.topLeft() + QPoint(frame.width(), frame.height()) + fromCorner, area.size());
}

// Without a callback in the options, motion is not reduced.
bool CapturePanelController::reduceMotion() const {
    return m_options.reduceMotion && m_options.reduceMotion();
}

QRect CapturePanelController::preferredFrame() const {
    const QList<QScreen *> screens = QGuiApplication::screens();
    std::vector<PanelScreen> areas;
    // Indexes into areas, which has the same order as screens; either stays empty if its screen is
    // not in the list.
    std::optional<std::size_t> panelScreen;
    std::optional<std::size_t> primaryScreen;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        areas.push_back({screens[i]->geometry(), screens[i]->availableGeometry()});
        if (screens[i] == m_panel->screen()) {
            panelScreen = static_cast<std::size_t>(i);
        }
        if (screens[i] == QGuiApplication::primaryScreen()) {
            primaryScreen = static_cast<std::size_t>(i);
        }
    }
    return capturePanelFrame(QCursor::pos(), areas, panelScreen, primaryScreen);
}

void CapturePanelController::show() {
    // Raised first, so a fade-out that has finished but not yet hidden the panel finds its number
    // outdated and leaves the panel up.
    ++m_presentationGeneration;
    const QStringList arguments = m_options.launchArguments.value_or(QCoreApplication::arguments());
    // Comes before the early return below, because hide() removed the monitor and a panel called
    // back in mid-fade needs it again. The check for an existing monitor prevents a second
    // connection.
    if (!arguments.contains(QStringLiteral("-panel")) && !m_dismissMonitor) {
        installDismissMonitor();
    }

    if (m_panel->isVisible()) {
        // A fade-out is called off; a fade-in runs on to its full size and opacity.
        if (m_animationFadesOut) {
            stopAnimation();
            // Stopping leaves the opacity wherever the fade had got to, so it has to be set back
            // by hand.
            m_panel->setWindowOpacity(1.0);
        }
        m_panel->raise();
        m_panel->activateWindow();
        return;
    }

    // The draft may have been written elsewhere meanwhile (the inbox's composer): typing goes on
    // from its end.
    m_view->editor()->moveCursor(QTextCursor::End);
    const QRect target = preferredFrame();
    const bool reduced = reduceMotion();
    m_view->setReduceMotion(reduced);
    // The start frame is inset around the same centre: a target at (100, 100) of 400 by 300 starts
    // at (105, 103) with 390 by 294.
    const QRect start = reduced ? target : target.adjusted(5, 3, -5, -3);
    // Frame and opacity are set before show(), so the panel doesn't flash up at full size or full
    // strength. They also serve as the animations' starting points, since no start values are
    // given below.
    m_panel->setGeometry(start);
    m_panel->setWindowOpacity(0.0);
    m_panel->show();
    X11PanelState::setOnAllDesktops(m_panel.get());
    // Applies a setFloating() call made while the panel was hidden, which only stored the flag.
    X11PanelState::setAbove(m_panel.get(), m_floating);
    m_panel->raise();
    m_panel->activateWindow();

    auto *group = new QParallelAnimationGroup(this);
    auto *fade = new QPropertyAnimation(m_panel.get(), "windowOpacity", group);
    fade->setDuration(reduced ? 100 : 150);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setEndValue(1.0);
    group->addAnimation(fade);
    if (!reduced) {
        auto *grow = new QPropertyAnimation(m_panel.get(), "geometry", group);
        grow->setDuration(150);
        grow->setEasingCurve(QEasingCurve::OutCubic);
        grow->setEndValue(target);
        group->addAnimation(grow);
    }
    // Has to run before m_animation is overwritten, as it stops whatever that member points to.
    stopAnimation();
    m_animation = group;
    m_animationFadesOut = false;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// The monitor is removed and the draft flushed even if the panel is already hidden. Called again
// during a fade-out, it starts a new fade from the opacity reached so far.
void CapturePanelController::hide() {
    removeDismissMonitor();
    m_store.flushDraft();
    if (!m_panel->isVisible()) {
        return;
    }
    const qint64 generation = ++m_presentationGeneration;
    if (auto *fadeIn = qobject_cast<QAnimationGroup *>(m_animation.data());
        fadeIn && !m_animationFadesOut && fadeIn->state() == QAbstractAnimation::Running) {
        // Only the opacity turns round: a panel brought back during this fade-out must not stay
        // at the smaller frame it was growing from.
        for (int i = 0; i < fadeIn->animationCount(); ++i) {
            auto *grow = qobject_cast<QPropertyAnimation *>(fadeIn->animationAt(i));
            if (grow && grow->propertyName() == "geometry") {
                m_panel->setGeometry(grow->endValue().toRect());
            }
        }
    }
    auto *fade = new QPropertyAnimation(m_panel.get(), "windowOpacity", this);
    fade->setDuration(reduceMotion() ? 60 : 100);
    fade->setEasingCurve(QEasingCurve::InCubic);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, [this, generation] {
        // On a later turn, and only if no show() or newer hide() came in between.
        QTimer::singleShot(0, this, [this, generation] {
            // If hide() took number 7 and a show() has since made it 8, the two differ and the
            // panel stays. Otherwise the opacity is restored only once the panel is hidden, so it
            // doesn't flash.
            if (m_presentationGeneration == generation) {
                m_panel->hide();
                m_panel->setWindowOpacity(1.0);
            }
        });
    });
    stopAnimation();
    m_animation = fade;
    m_animationFadesOut = true;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void CapturePanelController::setFloating(bool floating) {
    if (m_floating == floating) {
        return;
    }
    m_floating = floating;
    if (m_panel->isVisible()) {
        X11PanelState::setAbove(m_panel.get(), floating);
        if (floating) {
            m_panel->raise();
        }
    }
}

// Overwrites the stored connection without disconnecting it, so the caller must first check that
// none is installed.
void CapturePanelController::installDismissMonitor() {
    // Another application took the focus: on Linux that is what a click elsewhere looks like.
    m_dismissMonitor =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                return;
            }
            // hide() disconnects this very connection, so it is put off until the signal has been
            // delivered.
            QTimer::singleShot(0, this, [this] { hide(); });
        });
}

void CapturePanelController::removeDismissMonitor() {
    if (m_dismissMonitor) {
        disconnect(m_dismissMonitor);
        // The cleared handle is what lets the next show() install the monitor again; a repeated
        // call does nothing.
        m_dismissMonitor = {};
    }
}

// Opacity and geometry stay at the values reached when it stops, so callers set the ones they
// need.
void CapturePanelController::stopAnimation() {
    if (m_animation) {
        m_animation->stop(); // deletes it (DeleteWhenStopped)
    }
}
