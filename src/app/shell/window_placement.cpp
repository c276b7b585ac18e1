/*
 * Computes window positions from rectangles alone, without touching a window. Both public
 * functions end in the same clamp, which keeps a frame inside the available area or, when it is
 * too large, aligns it to the top left.
 */
#include "shell/window_placement.h"

#include <algorithm>
#include <array>

namespace {

// Space left between the window and what it keeps clear of: small, as on a 1280-wide screen
// the first-run window only just fits beside the centred panel's buttons.
constexpr int gap = 2;

// QRect's right() and bottom() name the last pixel inside, hence the + 1: an area 1280 wide from 0
// and a window 400 wide give 1280 - 400 = 880 as the largest x. The max() keeps the upper bound
// from falling below the lower one, which std::clamp does not allow.
QPoint clampedInto(QPoint corner, const QSize &size, const QRect &available) {
    const int right = std::max(available.left(), available.right() + 1 - size.width());
    const int bottom = std::max(available.top(), available.bottom() + 1 - size.height());
    return {std::clamp(corner.x(), available.left(), right), std::clamp(corner.y(), available.top(), bottom)};
}

qint64 coveredArea(const QRect &frame, const QRect &keepClear) {
    const QRect covered = frame.intersected(keepClear);
    return covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
}

} // namespace

QPoint placeClearOf(const QSize &frameSize, const QRect &keepClear, const QRect &available) {
    const QPoint centred = available.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
    if (keepClear.isEmpty()) {
        return clampedInto(centred, frameSize, available);
    }
    const int middleX = keepClear.center().x() - frameSize.width() / 2;
    const int middleY = keepClear.center().y() - frameSize.height() / 2;
    // In order of preference. For a keepClear from y = 100 with height 50, bottom() is 149 and the
    // place below starts at 152, leaving two free rows.
    const std::array<QPoint, 5> candidates{
        centred,
        QPoint(middleX, keepClear.bottom() + 1 + gap),
        QPoint(keepClear.right() + 1 + gap, middleY),
        QPoint(keepClear.left() - gap - frameSize.width(), middleY),
        QPoint(middleX, keepClear.top() - gap - frameSize.height()),
    };
    QPoint best;
    qint64 leastCovered = -1;
    for (const QPoint &candidate : candidates) {
        // Clamping can push a place back over keepClear, so the overlap is measured afterwards.
        const QPoint corner = clampedInto(candidate, frameSize, available);
        const qint64 covered = coveredArea(QRect(corner, frameSize), keepClear);
        if (covered == 0) {
            return corner;
        }
        // The strict comparison lets the earlier place win a tie.
        if (leastCovered < 0 || covered < leastCovered) {
            leastCovered = covered;
            best = corner;
        }
    }
    return best;
}

QRect keptInside(const QRect &frame, const QRect &available) {
    const QSize size = frame.size().boundedTo(available.size());
    return {clampedInto(frame.topLeft(), size, available), size};
}
