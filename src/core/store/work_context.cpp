/*
 * Builds the item from a cached task field by field, so selecting the task again leaves its item
 * equal.
 */
#include "store/work_context.h"

WorkContextItem WorkContext::item() const {
    return WorkContextItem{
        .id = threadID,
        .title = title,
        .projectDirectory = projectDirectory,
        .projectID = projectID,
        .isPinned = isPinned,
        .isAvailable = isAvailable,
        .recency = recency,
    };
}
