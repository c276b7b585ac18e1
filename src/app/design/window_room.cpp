/*
 * Limits window sizes to the primary screen's free area less a frame guessed from the font height.
 */
#include "design/window_room.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QRect freeArea() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QMargins estimatedWindowFrame() {
    const int line = QFontMetrics(QGuiApplication::font()).height();
    const int border = std::max(1, line / 4);
    // A line of 20 gives borders of 5 and a top of 40.
    return {border, 2 * line, border, border};
}

QSize windowContentRoom() {
    const QRect area = freeArea();
    if (area.isEmpty()) {
        // Without a known screen there is no limit.
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    const QMargins frame = estimatedWindowFrame();
    // A free area of 1920 × 1080 then leaves 1910 × 1035.
    return area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

QSize fittedWindowSize(QSize designedSize) {
    return designedSize.boundedTo(windowContentRoom());
}
