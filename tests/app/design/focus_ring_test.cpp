#include "design/brisklet_chip.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/focus_ring.h"
#include "inbox/send_mark_button.h"
#include "settings/settings_controls.h"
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

bool isAccent(const QColor &color) {
    return std::abs(color.red() - accent.red()) <= 24 && std::abs(color.green() - accent.green()) <= 24 &&
           std::abs(color.blue() - accent.blue()) <= 24;
}

// The middles of the four sides of the ring expected around `ringed`: just outside it where
// the window leaves room, over its edge where it does not.
QList<QPoint> ringPoints(const QWidget *ringed, const QWidget *window) {
    const QRect around = QRect(ringed->mapTo(window, QPoint(0, 0)), ringed->size())
                             .adjusted(-3, -3, 3, 3)
                             .intersected(window->rect());
    const QPoint centre = around.center();
    return {QPoint(centre.x(), around.top() + 1), QPoint(centre.x(), around.bottom() - 1),
            QPoint(around.left() + 1, centre.y()), QPoint(around.right() - 1, centre.y())};
}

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

    const struct {
        const char *name;
        QWidget *control;
        QWidget *ringed;
    } cases[] = {
        {"list at the window's edge", list, list},
        {"chip", chip, chip},
        {"switch", toggle, toggle},
        {"round send button", send, send},
        {"flat tool button", flat, flat},
        {"segment filling its picker", segment, segment},
        {"field in a box", search, box},
        {"frameless editor", editor, editor},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        test.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(processPostedEvents());
        ASSERT_TRUE(test.control->hasFocus());
        const QList<QPoint> points = ringPoints(test.ringed, &window);
        QImage image = window.grab().toImage();
        for (const QPoint &point : points) {
            EXPECT_TRUE(isAccent(image.pixelColor(point)))
                << point.x() << "," << point.y() << " is " << image.pixelColor(point).name().toStdString();
            // The ring never takes a click meant for what lies under it.
            const QWidget *under = window.childAt(point);
            EXPECT_TRUE(!under || under->objectName() != QStringLiteral("focusRing"));
        }

        elsewhere->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(processPostedEvents());
        image = window.grab().toImage();
        for (const QPoint &point : points) {
            EXPECT_FALSE(isAccent(image.pixelColor(point))) << point.x() << "," << point.y();
        }
    }

    // The ring follows a control that the layout moves and resizes.
    editor->setFocus(Qt::TabFocusReason);
    window.resize(640, 520);
    ASSERT_TRUE(processPostedEvents());
    const QImage image = window.grab().toImage();
    for (const QPoint &point : ringPoints(editor, &window)) {
        EXPECT_TRUE(isAccent(image.pixelColor(point))) << point.x() << "," << point.y();
    }
}
