/*
 * Translates Return and Enter into Space for the focused button. One filter object sits on the
 * application and so sees the key events of its widgets; it is a named child of the application,
 * and that name is how a second installation is noticed.
 */
#include "design/return_presses_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace {

const char *const filterName = "returnPressesButtons";

class ReturnPressesButtons : public QObject {
public:
    explicit ReturnPressesButtons(QObject *parent)
        : QObject(parent) {
        setObjectName(QLatin1String(filterName));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
            return false;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the numeric keypad carries KeypadModifier, so that one is allowed; with Ctrl,
        // Shift or another modifier the key passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled()) {
            return false;
        }
        // The button's own Space handling: pressed look, a click on release, a menu that
        // opens on press, a check box that toggles.
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        // This event runs through the filter too, but its key is Space, so it is let through and
        // does not recurse.
        QCoreApplication::sendEvent(button, &space);
        // The original key stops here, or the button's window could act on it as well.
        return true;
    }
};

} // namespace

void letReturnPressButtons(QApplication &application) {
    if (application.findChild<QObject *>(QLatin1String(filterName), Qt::FindDirectChildrenOnly)) {
        return;
    }
    application.installEventFilter(new ReturnPressesButtons(&application));
}
