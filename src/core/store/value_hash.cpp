/*
 * Hashes captures and task items by folding their fields one after another into the seed, so the
 * order of the calls is part of the result. Dates are hashed as their instant, so equal moments in
 * different time zones agree.
 */
#include "store/value_hash.h"
#include "store/capture_item.h"
#include "store/work_context_item.h"

size_t qHash(const CaptureItem &item, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.text);
    seed = ValueHash::optional(item.sourceThreadID, seed);
    seed = ValueHash::optional(item.targetThreadID, seed);
    seed = ValueHash::optional(item.sourceTitle, seed);
    seed = ValueHash::optional(item.targetTitle, seed);
    seed = ValueHash::date(item.createdAt, seed);
    seed = ValueHash::date(item.updatedAt, seed);
    seed = combine(seed, static_cast<int>(item.status));
    // Shifted by one, so that a stored status of value 0 hashes as 1, apart from the 0 of an
    // absent one.
    seed = item.statusBeforeArchive ? combine(seed, static_cast<int>(*item.statusBeforeArchive) + 1)
                                    : combine(seed, 0);
    return ValueHash::optional(item.lastError, seed);
}

size_t qHash(const WorkContextItem &item, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.title);
    seed = ValueHash::optional(item.projectDirectory, seed);
    seed = ValueHash::optional(item.projectID, seed);
    seed = combine(seed, item.isPinned);
    seed = combine(seed, item.isAvailable);
    return ValueHash::date(item.recency, seed);
}
