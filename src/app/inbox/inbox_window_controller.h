#pragma once

#include "inbox/inbox_state.h"

#include <QObject>
#include <QPointer>

#include <memory>

class InboxPresentation;
class InboxView;
class InboxWindow;
class LarkspurStore;

// Owns the inbox window, its presentation object and its root view. The window only hides
// when closed, so showing it again brings back the same view state; a language switch
// replaces the whole controller.
class InboxWindowController : public QObject {
    Q_OBJECT

public:
    InboxWindowController(LarkspurStore &store, InboxServices services, QObject *parent = nullptr);
    ~InboxWindowController() override;

    InboxPresentation &presentation() const { return *m_presentation; }
    InboxView &view() const { return *m_view; }
    QWidget *window() const;

    // Shows the window, raises it and makes it active.
    void showWindow();
    // Hides the window (the close button does the same).
    void hideWindow();
    bool isWindowVisible() const;

    static QString frameAutosaveName() { return QStringLiteral("Pebblewright.Inbox"); }

private:
    std::unique_ptr<InboxPresentation> m_presentation;
    std::unique_ptr<InboxWindow> m_window;
    InboxView *m_view = nullptr;
};
