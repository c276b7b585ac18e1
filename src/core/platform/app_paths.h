#pragma once

#include <QString>

#include <optional>

// Where the application keeps its files. Everything derives from HOME and the
// XDG variables at call time, so a test that points them at a temp folder
// redirects every path.
namespace AppPaths {

// The user's home folder (holds .claude, .zorn, .brisklet and usually .codex).
QString home();
// The folder where the Codex command-line tool keeps its sessions, queue and hooks.json:
// $CODEX_HOME when it is set and not empty (made absolute, but neither checked nor created,
// so a missing folder stays missing), otherwise `home`/.codex.
QString codexHome(const QString &home = AppPaths::home());
// npm's global prefix as NPM_CONFIG_PREFIX names it ("~/" expanded in `home`); none when
// unset or relative.
std::optional<QString> npmPrefix(const QString &home = AppPaths::home());
// ~/.local/share/Pebblewright: the local store and the application's own files.
QString applicationSupport();
// The runtime folder for sockets (XDG_RUNTIME_DIR, else the temp folder).
QString runtime();

} // namespace AppPaths
