/*
 * Answers the two switches that print something instead of starting the application. It only
 * builds the text; printing and exiting are left to the caller, and no value means neither switch
 * was given.
 */
#include "shell/command_line_reply.h"

#include "platform/bundle_info.h"

namespace {

QString help() {
    return QStringLiteral(
        "Usage: pebblewright [option...]\n"
        "\n"
        "A tray application that captures ideas and hands them to coding agents.\n"
        "Ctrl+Alt+Space opens the capture panel. Only one instance runs: a second start\n"
        "hands its options to the running one and exits.\n"
        "\n"
        "Options:\n"
        "  -inbox                open the inbox window\n"
        "  -agents               open the agents window\n"
        "  -settings             open the settings window\n"
        "  -settingsPage <page>  with -settings, open it at a page: general, panel, agents,\n"
        "                        integrations, remote, sync, usage, updates, lab or feedback\n"
        "  --show-panel          open the capture panel as Ctrl+Alt+Space does; bind a\n"
        "                        desktop shortcut to it where no global hot key can be\n"
        "                        registered\n"
        "  -panel                for scripted checks: keep the capture panel open whatever\n"
        "                        is clicked and hide every other window\n"
        "  --help                print this help and exit\n"
        "  --version             print the version and exit\n");
}

} // namespace

std::optional<QString> commandLineReply(const QStringList &arguments) {
    // Skips the program's name, so a program called "--help" does not trigger the reply. An empty
    // list gives an empty result here and ends in no value.
    const QStringList options = arguments.mid(1);
    // Checked first, so "--version --help" prints the help. The match is exact and case-sensitive,
    // at any position after the name.
    if (options.contains(QStringLiteral("--help"))) {
        return help();
    }
    if (options.contains(QStringLiteral("--version"))) {
        return QStringLiteral("pebblewright %1\n").arg(BundleInfo::shortVersion());
    }
    return std::nullopt;
}
