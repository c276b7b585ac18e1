/*
 * Converts the inbox layout to and from its text form, gives each layout a title key and a symbol,
 * and picks the kind of body to show. Unknown values fall back to the three-column layout
 * throughout.
 */
#include "inbox/inbox_layout.h"

namespace InboxLayouts {

// Has to accept exactly the strings rawValue returns. "three" needs no test of its own, as it
// shares the fallback with empty and unknown text.
InboxLayout fromRaw(const QString &raw) {
    if (raw == QLatin1String("bottom")) {
        return InboxLayout::bottom;
    }
    if (raw == QLatin1String("sidebar")) {
        return InboxLayout::sidebar;
    }
    return InboxLayout::three;
}

QString rawValue(InboxLayout layout) {
    switch (layout) {
    case InboxLayout::three:
        return QStringLiteral("three");
    case InboxLayout::bottom:
        return QStringLiteral("bottom");
    case InboxLayout::sidebar:
        return QStringLiteral("sidebar");
    }
    return QStringLiteral("three");
}

// Returns the key as it is, without a lookup through L10n::text.
QString titleKey(InboxLayout layout) {
    switch (layout) {
    case InboxLayout::three:
        return QStringLiteral("三栏");
    case InboxLayout::bottom:
        return QStringLiteral("底部输入");
    case InboxLayout::sidebar:
        return QStringLiteral("侧栏");
    }
    return QStringLiteral("三栏");
}

QString symbol(InboxLayout layout) {
    switch (layout) {
    case InboxLayout::three:
        return QStringLiteral("rectangle.split.3x1");
    case InboxLayout::bottom:
        return QStringLiteral("rectangle.bottomthird.inset.filled");
    case InboxLayout::sidebar:
        return QStringLiteral("sidebar.left");
    }
    return QStringLiteral("rectangle.split.3x1");
}

} // namespace InboxLayouts

InboxBodyKind chooseInboxBody(const InboxBodyInputs &inputs) {
    // An empty list is not enough: while a search, a filter or the composer is in use, the normal
    // body stays.
    if (inputs.visibleCapturesEmpty && !inputs.isComposing && inputs.searchTextEmpty &&
        inputs.statusFilterNone && inputs.routeFiltersAll) {
        return InboxBodyKind::emptyState;
    }
    // The limit itself counts as regular; only a smaller width is compact.
    return inputs.bodyWidth < InboxMetrics::compactBodyBelow ? InboxBodyKind::compact
                                                             : InboxBodyKind::regular;
}
