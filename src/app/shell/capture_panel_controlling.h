#pragma once

#include <QRect>

class QWidget;

// What the application delegate asks of the capture panel's controller. The
// capture package implements it; the delegate builds one at launch and a new
// one on every language switch, through ShellServices::makeCapturePanel.
class CapturePanelControlling {
public:
    virtual ~CapturePanelControlling() = default;

    // Shows the panel, or brings a visible one forward; never hides it.
    virtual void show() = 0;
    // Writes the pending draft and fades the panel out.
    virtual void hide() = 0;
    // Floats the panel above other windows, or returns it to the normal level.
    virtual void setFloating(bool floating) = 0;
    // The panel's window; nullptr when it has none.
    virtual QWidget *window() const = 0;
    // Where on the screen the panel's Save and Queue buttons are: another window opening
    // while the panel is up leaves this uncovered. Empty while the panel is hidden.
    virtual QRect actionArea() const = 0;
};
