#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// One screen as the placement rule sees it: its whole frame and the part left to windows.
struct PanelScreen {
    QRect frame;
    QRect available;
};

constexpr int capturePanelWidth = 520;
constexpr int capturePanelHeight = 280;
// The panel's size: the designed 520 × 280, grown with the desktop's text size.
QSize capturePanelSize();
constexpr int capturePanelTopInset = 72;

// Where a freshly shown capture panel goes: centred horizontally near the top of the available
// area of the screen under the pointer, else of the panel's own screen, else of the primary
// screen; at the origin when there is no screen at all. Qt's y axis points down.
QRect capturePanelFrame(QPoint pointer, const std::vector<PanelScreen> &screens,
                        std::optional<std::size_t> panelScreen, std::optional<std::size_t> primaryScreen);
