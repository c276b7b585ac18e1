#include "capture/panel_placement.h"

QRect capturePanelFrame(QPoint pointer, const std::vector<PanelScreen> &screens,
                        std::optional<std::size_t> panelScreen, std::optional<std::size_t> primaryScreen) {
    const PanelScreen *chosen = nullptr;
    for (const PanelScreen &screen : screens) {
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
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
        return QRect(0, 0, capturePanelWidth, capturePanelHeight);
    }
    const QRect &v = chosen->available;
    const int x = v.x() + (v.width() - capturePanelWidth) / 2;
    return QRect(x, v.y() + capturePanelTopInset, capturePanelWidth, capturePanelHeight);
}
