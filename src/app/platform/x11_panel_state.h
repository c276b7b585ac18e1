#pragma once

class QWidget;

// EWMH hints for a mapped window on X11 (the capture panel, the agents window); nothing happens
// on other platforms.
namespace X11PanelState {

// Adds or removes _NET_WM_STATE_ABOVE (the panel floats above normal windows).
void setAbove(QWidget *window, bool above);
// Puts the window on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF).
void setOnAllDesktops(QWidget *window);

} // namespace X11PanelState
