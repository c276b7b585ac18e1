#pragma once

#include "shell/capture_panel_controlling.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CapturePanel;
class CapturePanelView;
class LarkspurStore;
class QAbstractAnimation;

// Owns the floating 520×280 capture panel: placement on the screen under the pointer, the fade
// in and out, floating above the coding tools, dismissal when another application is clicked,
// and writing the pending draft when the panel goes away.
//
// A language switch replaces the controller: call hide() on the old one and destroy it. Its
// panel goes down with it at once, even in the middle of a fade-out, so no invisible panel is
// left mapped over the desktop.
class CapturePanelController : public QObject, public CapturePanelControlling {
    Q_OBJECT

public:
    struct Options {
        // Launch arguments to look for "-panel" in; the process's own when absent.
        std::optional<QStringList> launchArguments;
        // Whether the desktop asks for reduced motion; no motion reduction when absent.
        std::function<bool()> reduceMotion;
    };

    CapturePanelController(LarkspurStore &store, std::function<void()> onOpenInbox, Options options,
                           QObject *parent = nullptr);
    CapturePanelController(LarkspurStore &store, std::function<void()> onOpenInbox,
                           QObject *parent = nullptr);
    ~CapturePanelController() override;

    // Places (when hidden), shows and focuses the panel; a fading-out panel comes back where it is.
    void show() override;
    // Stops watching for outside clicks, writes the pending draft and fades the panel out.
    void hide() override;
    // Floats the panel above other windows (true) or returns it to the normal level.
    void setFloating(bool floating) override;
    // The panel window.
    QWidget *window() const override;
    // The Save and Queue buttons, at the frame the panel is placed at (also while it grows in).
    QRect actionArea() const override;

    CapturePanelView *view() const { return m_view; }
    qint64 presentationGeneration() const { return m_presentationGeneration; }
    bool isFloating() const { return m_floating; }
    bool hasDismissMonitor() const { return static_cast<bool>(m_dismissMonitor); }

private:
    bool reduceMotion() const;
    QRect preferredFrame() const;
    void installDismissMonitor();
    void removeDismissMonitor();
    void stopAnimation();

    LarkspurStore &m_store;
    Options m_options;
    qint64 m_presentationGeneration = 0;
    QMetaObject::Connection m_dismissMonitor;
    bool m_floating = false;
    std::unique_ptr<CapturePanel> m_panel;
    CapturePanelView *m_view = nullptr;
    QPointer<QAbstractAnimation> m_animation;
    bool m_animationFadesOut = false;
};
