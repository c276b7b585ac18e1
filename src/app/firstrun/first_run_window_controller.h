#pragma once

#include "shell/app_window.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FirstRunView;

// Owns the 680×400 first-run window and its view. The window is kept when closed, so showing
// it again before the first run finished brings back the same step and selection.
class FirstRunWindowController : public QObject {
    Q_OBJECT

public:
    // `onFinish` runs once the user finishes, after the window has closed and on a later turn of
    // the event loop, so the owner may release this controller from it. `initialStep` defaults
    // to the "-firstrunStep" launch argument.
    explicit FirstRunWindowController(std::function<void()> onFinish,
                                      std::optional<int> initialStep = std::nullopt,
                                      QObject *parent = nullptr);
    ~FirstRunWindowController() override;

    AppWindow *window() const { return m_window.get(); }
    FirstRunView *view() const { return m_view; }

    // Shows the window, raises it and gives it the keyboard focus.
    void showWindow();

private:
    std::function<void()> m_onFinish;
    std::unique_ptr<AppWindow> m_window;
    FirstRunView *m_view = nullptr;
};
