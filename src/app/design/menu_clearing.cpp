/*
 * Notes the direct child menus first, clears the actions, then deletes those menus.
 */
#include "design/menu_clearing.h"

#include <QMenu>

void clearMenu(QMenu *menu) {
    const auto submenus = menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    menu->clear();
    qDeleteAll(submenus);
}
