#pragma once

#include "shell/app_window.h"

#include <QObject>

#include <functional>
#include <memory>

class InboxPresentation;

// Window sizes are designed at the desktop's usual text size and grow with its text scale.

// The inbox window: 1040×680, title "Brisklet" in both languages; its close
// button only hides it. The controller creates the presentation it shares
// with the inbox view and the application delegate.
class InboxWindowController : public QObject {
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget *(InboxPresentation &presentation)>;

    explicit InboxWindowController(const ViewFactory &makeView, QObject *parent = nullptr);
    ~InboxWindowController() override;

    InboxPresentation &presentation() const { return *m_presentation; }
    AppWindow *window() const { return m_window.get(); }
    void showWindow();

private:
    InboxPresentation *m_presentation;
    std::unique_ptr<AppWindow> m_window;
};

// The local agents window: 900×620, not miniaturizable. It floats above other applications'
// windows; it leaves that layer while another window of ours is asked for, so that window can
// come in front of it.
class AgentWindowController : public QObject {
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget *()>;

    explicit AgentWindowController(const ViewFactory &makeView, QObject *parent = nullptr);
    ~AgentWindowController() override;

    AppWindow *window() const { return m_window.get(); }
    void showWindow();
    // Puts the shown window above normal windows (true) or among them (false).
    void setFloating(bool floating);

private:
    std::unique_ptr<AppWindow> m_window;
    bool m_floating = true;
};

// The settings window: 900×544.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget *()>;

    explicit SettingsWindowController(const ViewFactory &makeView, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    AppWindow *window() const { return m_window.get(); }
    void showWindow();

private:
    std::unique_ptr<AppWindow> m_window;
};
