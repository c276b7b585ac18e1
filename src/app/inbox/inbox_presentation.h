#pragma once

#include <QObject>

#include <functional>

class QMenu;

// Shared between the inbox window controller, the application delegate and the inbox view:
// asks the inbox to start a new idea.
class InboxPresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isComposing READ isComposing WRITE setComposing NOTIFY isComposingChanged)
    Q_PROPERTY(int focusGeneration READ focusGeneration NOTIFY focusGenerationChanged)

public:
    explicit InboxPresentation(QObject *parent = nullptr);

    bool isComposing() const { return m_isComposing; }
    void setComposing(bool composing);
    int focusGeneration() const { return m_focusGeneration; }

    // Enters composing mode and asks the view to focus its composer.
    void compose();

    // Adds the status menu's commands to a menu. Set while no tray shows the status item, so
    // the inbox's "more" menu offers them; empty otherwise.
    using MenuFiller = std::function<void(QMenu *menu)>;
    const MenuFiller &statusMenu() const { return m_statusMenu; }
    void setStatusMenu(MenuFiller fill) { m_statusMenu = std::move(fill); }

Q_SIGNALS:
    void isComposingChanged(bool composing);
    void focusGenerationChanged(int generation);

private:
    bool m_isComposing = true;
    int m_focusGeneration = 0;
    MenuFiller m_statusMenu;
};
