/*
 * Checks that Return and keypad Enter click a focused button exactly once, as Space does, and that
 * Return in a text field does not reach a button beside it. Each table entry builds one kind of
 * button in its own window; the test focuses it, sends real key events and counts clicks with a
 * signal spy. A running expected count carries over from step to step, so a missing click and a
 * double click both show up.
 */
#include "design/brisklet_chip.h"
#include "design/brisklet_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ReturnPressesButtons : public testing::Test {
protected:
    // Applied before each test, so the key handling is checked under the application's own style.
    void SetUp() override { applyBriskletStyle(*qApp); }

    // Shows `window`, makes it active and gives `control` the focus as Tab would.
    static void focusIn(QWidget *window, QWidget *control) {
        window->show();
        window->activateWindow();
        // Activation is answered by the window system later, and QApplication::focusWidget() stays
        // null until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
    }
};

struct ButtonCase {
    const char *name;
    // Builds the button in a window of its own (the caller owns the window).
    std::function<QAbstractButton *(QWidget **window)> make;
    // A dialog's push button takes Return with any modifier, as Qt has it.
    bool inDialog = false;
};

// Serves the button classes that take just a parent and get their text afterwards. The chip needs
// more constructor arguments and so has its own builder.
template <typename Button> QAbstractButton *inPlainWindow(QWidget **window) {
    *window = new QWidget;
    auto *button = new Button(*window);
    button->setText(QStringLiteral("Press"));
    auto *layout = new QHBoxLayout(*window);
    layout->addWidget(button);
    return button;
}

const ButtonCase buttonCases[] = {
    {"push button", inPlainWindow<QPushButton>},
    {"tool button", inPlainWindow<QToolButton>},
    {"check box", inPlainWindow<QCheckBox>},
    {"chip",
     [](QWidget **window) -> QAbstractButton * {
         *window = new QWidget;
         auto *chip = new BriskletChip(QStringLiteral("Queued"), false, {}, *window);
         (new QHBoxLayout(*window))->addWidget(chip);
         return chip;
     }},
    // Qt clicks a dialog's buttons on Return itself: still one click per key.
    {"dialog's push button",
     [](QWidget **window) -> QAbstractButton * {
         auto *dialog = new QDialog;
         *window = dialog;
         auto *layout = new QHBoxLayout(dialog);
         auto *other = new QPushButton(QStringLiteral("Other"), dialog);
         auto *button = new QPushButton(QStringLiteral("Press"), dialog);
         // Another button is the dialog's default, so a Return that went there instead of to the
         // focused button would leave the counted clicks short.
         other->setDefault(true);
         layout->addWidget(other);
         layout->addWidget(button);
         return button;
     },
     true},
};

} // namespace

TEST_F(ReturnPressesButtons, ReturnAndEnterPressTheFocusedButtonOnceLikeSpace) {
    for (const ButtonCase &test : buttonCases) {
        SCOPED_TRACE(test.name);
        QWidget *created = nullptr;
        QAbstractButton *button = test.make(&created);
        // Takes ownership of the window, and with it the button as its child, before anything
        // below can end the test early.
        const std::unique_ptr<QWidget> window(created);
        focusIn(window.get(), button);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } presses[] = {{Qt::Key_Space, Qt::NoModifier},
                       {Qt::Key_Return, Qt::NoModifier},
                       {Qt::Key_Enter, Qt::KeypadModifier}};
        int expected = 0;
        for (const auto &press : presses) {
            QTest::keyClick(QApplication::focusWidget(), press.key, press.modifiers);
            EXPECT_EQ(clicks.count(), ++expected) << QKeySequence(press.key).toString().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), button);
        }

        // A held key presses once, when it is let go.
        QTest::keyPress(button, Qt::Key_Return);
        for (int repeat = 0; repeat < 3; ++repeat) {
            // The last argument marks the event as an auto-repeat, as a held key produces; the
            // three repeats must not add clicks.
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(button, &again);
        }
        // Nothing is counted while the key is down; the click comes with the release below.
        EXPECT_EQ(clicks.count(), expected);
        QTest::keyRelease(button, Qt::Key_Return);
        EXPECT_EQ(clicks.count(), ++expected);

        // With a modifier the key is a shortcut's, not the button's.
        if (!test.inDialog) {
            // Skipped for the dialog's button, which Qt clicks even with a modifier held.
            QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
            EXPECT_EQ(clicks.count(), expected);
        }
    }
}

TEST_F(ReturnPressesButtons, ReturnInAFieldStaysTheFields) {
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *button = new QPushButton(QStringLiteral("Press"), &window);
    layout->addWidget(field);
    layout->addWidget(button);
    focusIn(&window, field);
    // Both signals are watched: the field must report its Return once, and the neighbouring button
    // must stay unclicked.
    QSignalSpy submitted(field, &QLineEdit::returnPressed);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(clicks.count(), 0);
}
