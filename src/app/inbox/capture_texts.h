#pragma once

#include "store/capture_item.h"
#include "store/capture_status.h"
#include "store/work_context_item.h"

#include <QList>
#include <QString>

#include <optional>

// The inbox's display texts for captures and their routes; looked up in the current language.
namespace CaptureTexts {

// The user-facing name of a status.
QString statusDisplayName(CaptureStatus status);
// The label of one end of a route: trimmed title (or "Untitled task") and a short id.
std::optional<QString> routeLabel(const std::optional<QString> &title, const std::optional<QString> &id);
// One-line summary of where an idea came from and where it goes.
QString routeDescription(const CaptureItem &capture);
// The detail header's title: first non-empty line, trimmed of spaces, at most 80 characters.
QString detailTitle(const QString &text);
// The list row's title: the text, or "Empty idea" for an exactly empty text.
QString rowTitle(const QString &text);
// The accessibility label of a list row.
QString rowAccessibleLabel(const CaptureItem &capture);

// Second and third lines of a route picker's label.
QString pickerDisplayTitle(const std::optional<QString> &selectedTitle,
                           const WorkContextItem *selectedContext);
QString pickerMetadata(const std::optional<QString> &selectedThreadID,
                       const WorkContextItem *selectedContext);
// The first context with this id, or none.
const WorkContextItem *findContext(const QList<WorkContextItem> &contexts, const std::optional<QString> &id);

// Menu title of one task entry of the route filter menus.
QString routeOptionTitle(const QString &threadID, const QString &fallbackTitle,
                         const QList<WorkContextItem> &contexts);

// Month, day, hour and minute of a change, in the interface language.
QString shortDateTime(const QDateTime &dateTime);

} // namespace CaptureTexts
