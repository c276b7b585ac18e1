/*
 * Works out the panel's size and opening position: a chain of fallbacks picks a screen, then the
 * panel is centered across its available area, near the top.
 */
#include "capture/panel_placement.h"

#include "design/brisklet_fonts.h"

QSize capturePanelSize() {
    return {briskletScaled(capturePanelWidth), briskletScaled(capturePanelHeight)};
}

QRect capturePanelFrame(QPoint pointer, const std::vector<PanelScreen> &screens,
                        std::optional<std::size_t> panelScreen, std::optional<std::size_t> primaryScreen) {
    const PanelScreen *chosen = nullptr;
    for (const PanelScreen &screen : screens) {
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
    // An index beyond the list is skipped and the next fallback applies.
    if (!chosen && panelScreen && *panelScreen < screens.size()) {
        chosen = &screens[*panelScreen];
    }
    if (!chosen && primaryScreen && *primaryScreen < screens.size()) {
        chosen = &screens[*primaryScreen];
    }
    if (!chosen && !screens.empty()) {
        chosen = &screens.front();
    }
    if (!chosen) {
        return QRect(QPoint(0, 0), capturePanelSize());
    }
    const QRect &v = chosen->available;
    const QSize size = capturePanelSize();
    // An area starting at 0 and 1920 wide puts a 520-wide panel at (1920 - 520) / 2 = 700.
    const int x = v.x() + (v.width() - size.width()) / 2;
    return QRect(QPoint(x, v.y() + capturePanelTopInset), size);
}
