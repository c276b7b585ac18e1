#pragma once

#include <QString>

#include <array>

// The three regular layouts of the inbox, stored under "Brisklet.inboxLayout".
enum class InboxLayout { three, bottom, sidebar };

inline constexpr std::array<InboxLayout, 3> allInboxLayouts{InboxLayout::three, InboxLayout::bottom,
                                                            InboxLayout::sidebar};

namespace InboxLayouts {

inline const QString preferenceKey = QStringLiteral("Brisklet.inboxLayout");

// Any stored value that names no layout (or none at all) reads as `three`.
InboxLayout fromRaw(const QString &raw);
QString rawValue(InboxLayout layout);
// Chinese key of the layout's title, for L10n::text.
QString titleKey(InboxLayout layout);
// System symbol name of the layout.
QString symbol(InboxLayout layout);

} // namespace InboxLayouts

// What fills the inbox body.
enum class InboxBodyKind { emptyState, compact, regular };

struct InboxBodyInputs {
    bool visibleCapturesEmpty = false;
    bool isComposing = false;
    bool searchTextEmpty = true;
    bool statusFilterNone = true;
    bool routeFiltersAll = true;
    int bodyWidth = 1000;
};

namespace InboxMetrics {
inline constexpr int narrowHeaderBelow = 620;
inline constexpr int compactBodyBelow = 780;
inline constexpr int minimumWidth = 460;
inline constexpr int minimumHeight = 520;
} // namespace InboxMetrics

InboxBodyKind chooseInboxBody(const InboxBodyInputs &inputs);
inline bool usesNarrowHeader(int windowWidth) {
    return windowWidth < InboxMetrics::narrowHeaderBelow;
}
