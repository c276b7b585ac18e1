/*
 * Passes the inbox's requests for symbols and the secondary colour on to the design system's own
 * functions.
 */
#include "inbox/inbox_symbols.h"

#include "design/brisklet_style.h"
#include "design/symbol_icon.h"

QIcon inboxSymbol(const QString &name) {
    return symbolIcon(name);
}

QIcon inboxSymbol(const QString &name, const QColor &color, int pixelSize) {
    return tintedSymbolIcon(name, color, pixelSize);
}

QColor inboxSecondaryColor() {
    return briskletSecondaryTextColor();
}
