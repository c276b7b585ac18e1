/*
 * Doubles each ampersand in its own copy of the text.
 */
#include "design/menu_text.h"

QString literalMenuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
