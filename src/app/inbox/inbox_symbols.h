#pragma once

#include <QIcon>
#include <QString>

// The icon of a named system symbol, as the design system draws it.
QIcon inboxSymbol(const QString &name);
