#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose frame has `frameSize` goes inside `available` (a screen's free area)
// so that it leaves `keepClear` uncovered: centred when that is clear already, else below,
// right of, left of or above `keepClear`, the first that covers none of it. When none can,
// the place that covers the least of it. Answers the frame's top-left corner.
QPoint placeClearOf(const QSize &frameSize, const QRect &keepClear, const QRect &available);

// A window's frame as it comes back from an earlier run, made to lie inside `available` (a
// screen's free area): made no larger than that area, then moved the least it takes to lie
// inside it. A frame inside already stays as it is.
QRect keptInside(const QRect &frame, const QRect &available);
