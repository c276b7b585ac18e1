#pragma once

#include <QMargins>
#include <QSize>

// The window manager's frame around a window's content as far as it can be told before the
// window is first shown: a title bar that holds a line of the desktop's text with padding
// above and below it, and thin borders.
QMargins estimatedWindowFrame();

// How large a window's content may be on the screen windows open on (the primary screen):
// its free area less the window manager's frame, as far as that can be told before the window
// is first shown.
QSize windowContentRoom();

// A designed window size (a default or a minimum, already at the desktop's text scale) made
// no larger than that room; what no longer fits then scrolls or shrinks inside the window.
QSize fittedWindowSize(QSize designedSize);
