/*
 * Joins a task's title, folder name and shortened id into the lines that menus and descriptions
 * show.
 */
#include "capture/work_context_display.h"

#include "l10n/l10n.h"
#include "platform/text.h"

namespace {

QString shortId(const QString &id) {
    return Text::prefixCharacters(id, 8);
}

} // namespace

QString projectFolderName(const WorkContextItem &item) {
    if (item.projectDirectory) {
        QString path = *item.projectDirectory;
        // "/work/app//" is cut to "/work/app" and gives "app". A lone "/" is kept by the size
        // test, has nothing after its slash and so falls through to the translated fallback. A
        // path without a slash is returned whole.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        const QString component = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!component.isEmpty()) {
            return component;
        }
    }
    return L10n::text(QStringLiteral("无项目目录"));
}

QString menuDisplayTitle(const WorkContextItem &item) {
    return item.title + QStringLiteral(" — ") + projectFolderName(item) + QStringLiteral(" · ") +
           shortId(item.id);
}

QString selectionMetadata(const WorkContextItem &item) {
    return projectFolderName(item) + QStringLiteral(" · ") + shortId(item.id);
}
