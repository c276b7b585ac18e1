#pragma once

#include <QString>

// A menu entry's text shown as written: Qt menus and buttons read "&" as the
// mark of a keyboard accelerator, so a task called "Auth & login" needs it doubled.
QString literalMenuText(QString text);
