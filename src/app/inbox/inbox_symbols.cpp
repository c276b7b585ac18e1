#include "inbox/inbox_symbols.h"

#include "design/symbol_icon.h"

QIcon inboxSymbol(const QString &name) {
    return symbolIcon(name);
}
