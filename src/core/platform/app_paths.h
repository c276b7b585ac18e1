#pragma once

#include <QString>

// Where the application keeps its files. Everything derives from HOME and the
// XDG variables at call time, so a test that points them at a temp folder
// redirects every path.
namespace AppPaths {

// The user's home folder (holds .codex, .claude, .zorn, .brisklet).
QString home();
// ~/.local/share/Pebblewright: the local store and the application's own files.
QString applicationSupport();
// The runtime folder for sockets (XDG_RUNTIME_DIR, else the temp folder).
QString runtime();

} // namespace AppPaths
