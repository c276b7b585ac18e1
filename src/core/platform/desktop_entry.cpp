/*
 * Reads desktop entry files, turns their Exec line into an argument list and finds the first
 * usable entry for a set of identifiers. read() undoes the string escapes and fills the fields;
 * command() then applies quoting and field codes to the result. These two layers must stay in that
 * order. locate() ties them together and accepts a file only when its command can be built and its
 * TryExec is found.
 */
#include "platform/desktop_entry.h"

#include "platform/executable_file.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Backslash escapes of string values (\s, \n, \t, \r, \\).
QString unescapeValue(const QString &value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result.append(QLatin1Char(' '));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        case '\\':
            result.append(QLatin1Char('\\'));
            break;
        // Unknown escapes keep their backslash, which command() needs for its own quoting: \"
        // arrives there unchanged, and \\$ arrives as \$ and becomes $ inside quotes.
        default:
            result.append(QLatin1Char('\\'));
            result.append(next);
            break;
        }
    }
    return result;
}

} // namespace

// Gives nothing when the file cannot be opened or has no [Desktop Entry] group. A key that occurs
// twice keeps its last value.
std::optional<DesktopEntry> DesktopEntry::read(const QString &filePath) {
    QFile file;
    if (!RegularFile::openInto(file, filePath)) {
        return std::nullopt;
    }
    DesktopEntry entry;
    bool inEntryGroup = false;
    bool sawGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the entry group, so an action's own Name or Exec does
            // not overwrite the main one.
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inEntryGroup;
            continue;
        }
        if (!inEntryGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines with nothing before it.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // Keys must match in full, so a translated Name[de] is ignored.
        if (key == QLatin1String("Name")) {
            entry.name = value;
        } else if (key == QLatin1String("Exec")) {
            entry.exec = value;
        } else if (key == QLatin1String("TryExec")) {
            entry.tryExec = value;
        } else if (key == QLatin1String("Path")) {
            entry.workingDirectory = value;
        } else if (key == QLatin1String("Hidden")) {
            // A hidden entry counts as deleted; NoDisplay only keeps it out of menus.
            entry.hidden = value == QLatin1String("true");
        } else if (key == QLatin1String("Type")) {
            entry.isApplication = value == QLatin1String("Application");
        }
    }
    if (!sawGroup) {
        return std::nullopt;
    }
    return entry;
}

// Splits exec at spaces and tabs outside quotes. With the name My App, the line app --title %c %U
// gives app, --title and My App: the name stays one argument despite its space, and %U vanishes.
// In --file=%f only the code is dropped, leaving --file=.
std::optional<QStringList> DesktopEntry::command(const QString &filePath) const {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside quotes, blanks and percent signs are plain text, and a backslash takes the next
        // character literally.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current.append(exec.at(++i));
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            // Set at the opening quote so that "" still yields an empty argument.
            inArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            inArgument = true;
            if (code == QLatin1Char('%')) {
                current.append(QLatin1Char('%'));
            } else if (code == QLatin1Char('c')) {
                current.append(name);
            } else if (code == QLatin1Char('k')) {
                current.append(filePath);
            } else if (current.isEmpty() && (i + 1 == exec.size() || exec.at(i + 1) == QLatin1Char(' ') ||
                                             exec.at(i + 1) == QLatin1Char('\t'))) {
                // A field code standing alone (%f, %U, %i, …) leaves no argument behind.
                inArgument = false;
            }
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    // An unclosed quote makes the whole command invalid rather than guessing where it ends.
    if (quoted) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments.append(current);
    }
    // The first argument is the program, so it must not be empty; later ones may be.
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        return std::nullopt;
    }
    return arguments;
}

// An entry without TryExec passes. An absolute path is tested directly, another value against the
// PATH entries.
bool DesktopEntry::tryExecFound() const {
    if (tryExec.isEmpty()) {
        return true;
    }
    if (QDir::isAbsolutePath(tryExec)) {
        return ExecutableFile::isExecutable(tryExec);
    }
    const QStringList candidates = ExecutableFile::inPathEntries(tryExec, qEnvironmentVariable("PATH"));
    return std::any_of(candidates.begin(), candidates.end(), ExecutableFile::isExecutable);
}

// The order of identifiers outweighs that of folders: the first identifier is tried in all folders
// before the second is looked at.
std::optional<QString> DesktopEntry::locate(const QStringList &identifiers,
                                            const QStringList &applicationFolders) {
    for (const QString &identifier : identifiers) {
        const QString fileName = identifier.endsWith(QLatin1String(".desktop"))
                                     ? identifier
                                     : identifier + QStringLiteral(".desktop");
        for (const QString &folder : applicationFolders) {
            const QString path = folder + QLatin1Char('/') + fileName;
            if (!QFileInfo::exists(path)) {
                continue;
            }
            const auto entry = read(path);
            if (entry && entry->isApplication && !entry->hidden && entry->command(path) &&
                entry->tryExecFound()) {
                return path;
            }
            // The first folder that has the file decides for this identifier, even when the entry
            // is unusable. A hidden entry in an earlier folder thus masks a working one of the
            // same name in a later folder, and the search moves on to the next identifier.
            break;
        }
    }
    return std::nullopt;
}
