#include "design/brisklet_chip.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/focus_ring.h"
#include "inbox/send_mark_button.h"
#include "settings/settings_controls.h"
#include "support/focus_ring_check.h"
#include "support/run_task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QColor accent = colorFromHex(BriskletTokens::airyDark.accent);

} // namespace

// Flat, hand-painted and frameless controls alike get an accent ring while they have the
// focus, and lose it when the focus moves on.
TEST(FocusRingTest, EveryKindOfControlIsRingedWhileFocused) {
    applyBriskletStyle(*qApp);
    QWidget window;
    window.resize(520, 420);
    auto *root = new QHBoxLayout(&window);
    root->setContentsMargins(0, 0, 0, 0);
    // At the window's edge: no room outside, so the ring lies over the list's edge.
    auto *list = new QListWidget(&window);
    list->setFrameShape(QFrame::NoFrame);
    list->addItems({"one", "two"});
    root->addWidget(list);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 12, 12, 12);
    root->addLayout(column, 1);

    auto *buttons = new QHBoxLayout;
    auto *chip = new BriskletChip(QStringLiteral("Draft"), false, {}, &window);
    auto *toggle = new SettingsSwitch(&window);
    auto *send = new SendMarkButton(22, &window);
    auto *flat = new QToolButton(&window);
    flat->setAutoRaise(true);
    flat->setText(QStringLiteral("★"));
    for (QWidget *button : std::initializer_list<QWidget *>{chip, toggle, send, flat}) {
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // A segment filling its picker: the ring goes around it in the picker's parent.
    auto *picker = new QWidget(&window);
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto *segment = new QPushButton(QStringLiteral("English"), picker);
    segment->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: %1; }").arg(accent.name()));
    segments->addWidget(segment);
    segments->addWidget(new QPushButton(QStringLiteral("中文"), picker));
    column->addWidget(picker);
    // A frameless field inside a box of its own: the ring goes around the box.
    auto *box = new QWidget(&window);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 4, 8, 4);
    auto *search = new QLineEdit(box);
    search->setFrame(false);
    boxRow->addWidget(search);
    FocusRing::ringAround(search, box);
    column->addWidget(box);
    auto *editor = new QPlainTextEdit(&window);
    editor->setFrameShape(QFrame::NoFrame);
    column->addWidget(editor);
    auto *elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    FocusRing::attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    expectRingedWhileFocused(&window, {
                                          {"list at the window's edge", list, list, elsewhere},
                                          {"chip", chip, chip, elsewhere},
                                          {"switch", toggle, toggle, elsewhere},
                                          {"round send button", send, send, elsewhere},
                                          {"flat tool button", flat, flat, elsewhere},
                                          {"segment filling its picker", segment, segment, elsewhere},
                                          {"field in a box", search, box, elsewhere},
                                          {"frameless editor", editor, editor, elsewhere},
                                      });

    // The ring follows a control that the layout moves and resizes.
    editor->setFocus(Qt::TabFocusReason);
    window.resize(640, 520);
    ASSERT_TRUE(processPostedEvents());
    const QImage image = window.grab().toImage();
    for (const QPoint &point : focusRingPoints(editor, &window)) {
        EXPECT_TRUE(isFocusAccent(image.pixelColor(point))) << point.x() << "," << point.y();
    }
}
