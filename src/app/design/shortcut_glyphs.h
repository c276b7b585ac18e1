#pragma once

#include <QString>

// A shortcut hint written with the key glyphs of the texts (⌘, ⌥, ⌃) in the
// spelling of this desktop: ⌘ is Ctrl, ⌥ is Alt, ⌃ is Ctrl ("⌥⌘↩" reads "Ctrl+Alt+↩").
QString linuxShortcutGlyphs(const QString &text);
