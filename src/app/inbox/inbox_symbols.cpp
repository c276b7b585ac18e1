#include "inbox/inbox_symbols.h"

QIcon inboxSymbol(const QString &name)
{
    Q_UNUSED(name);
    return QIcon();
}
