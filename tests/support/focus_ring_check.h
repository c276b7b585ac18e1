#pragma once

#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "support/run_task.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

// One control of a window that the focus ring must mark while it has the focus.
struct RingedControl {
    const char *name;
    QWidget *control;
    // What the ring goes around: the control, or the box it is drawn in.
    QWidget *ringed;
    // A control the focus moves to afterwards, far enough away that its ring misses these points.
    QWidget *elsewhere;
};

inline bool isFocusAccent(const QColor &color) {
    const QColor accent = colorFromHex(BriskletTokens::airyDark.accent);
    return std::abs(color.red() - accent.red()) <= 24 && std::abs(color.green() - accent.green()) <= 24 &&
           std::abs(color.blue() - accent.blue()) <= 24;
}

// The middles of the four sides of the ring expected around `ringed`: just outside it where
// `root` leaves room, over its edge where it does not.
inline QList<QPoint> focusRingPoints(const QWidget *ringed, const QWidget *root) {
    const QRect around = QRect(ringed->mapTo(root, QPoint(0, 0)), ringed->size())
                             .adjusted(-3, -3, 3, 3)
                             .intersected(root->rect());
    const QPoint centre = around.center();
    return {QPoint(centre.x(), around.top() + 1), QPoint(centre.x(), around.bottom() - 1),
            QPoint(around.left() + 1, centre.y()), QPoint(around.right() - 1, centre.y())};
}

// Each control, once focused, shows the accent ring on all four sides in `root` (an active
// window or a widget in one), the ring takes no click, and the ring goes when the focus moves on.
inline void expectRingedWhileFocused(QWidget *root, std::initializer_list<RingedControl> controls) {
    for (const RingedControl &test : controls) {
        SCOPED_TRACE(test.name);
        test.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(processPostedEvents());
        ASSERT_TRUE(test.control->hasFocus());
        const QList<QPoint> points = focusRingPoints(test.ringed, root);
        QImage image = root->grab().toImage();
        for (const QPoint &point : points) {
            EXPECT_TRUE(isFocusAccent(image.pixelColor(point)))
                << point.x() << "," << point.y() << " is " << image.pixelColor(point).name().toStdString();
            const QWidget *under = root->childAt(point);
            EXPECT_TRUE(!under || under->objectName() != QStringLiteral("focusRing"));
        }

        test.elsewhere->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(processPostedEvents());
        ASSERT_TRUE(test.elsewhere->hasFocus());
        image = root->grab().toImage();
        for (const QPoint &point : points) {
            EXPECT_FALSE(isFocusAccent(image.pixelColor(point))) << point.x() << "," << point.y();
        }
    }
}
