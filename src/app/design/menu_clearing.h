#pragma once

class QMenu;

// Empties a menu that is filled anew, submenus included: QMenu::clear() only removes the
// actions, and a submenu it leaves behind stays alive as the menu's child with all of its
// entries, one more on every rebuild.
void clearMenu(QMenu *menu);
