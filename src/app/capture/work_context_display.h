#pragma once

#include "store/work_context_item.h"

#include <QString>

// Display texts of a Codex task, shared by the capture panel's pickers and the inbox.

// Title, " — ", the project folder's name, " · " and the first 8 characters of the task id.
QString menuDisplayTitle(const WorkContextItem &item);
// The project folder's name, " · " and the short task id.
QString selectionMetadata(const WorkContextItem &item);
// The last component of the project directory (a trailing "/" ignored), else "无项目目录" translated.
QString projectFolderName(const WorkContextItem &item);
