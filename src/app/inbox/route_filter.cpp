/*
 * Judges one side of a capture against a filter, where a non-empty id takes precedence over the
 * title.
 */
#include "inbox/route_filter.h"

#include "platform/text.h"

bool RouteFilter::matches(const std::optional<QString> &id, const std::optional<QString> &title) const {
    const bool hasID = id.has_value() && !id->isEmpty();
    switch (m_kind) {
    case Kind::all:
        return true;
    case Kind::thread:
        return id.has_value() && *id == m_value;
    case Kind::title:
        // A side with an id is never matched by title, even when the titles agree.
        if (hasID || !title.has_value()) {
            return false;
        }
        return Text::trimmed(*title) == m_value;
    case Kind::unassigned:
        if (hasID) {
            return false;
        }
        return !title.has_value() || Text::isBlank(*title);
    }
    return false;
}

// Hashes the same two fields that equality compares, so equal filters hash alike.
size_t qHash(const RouteFilter &filter, size_t seed) {
    return qHashMulti(seed, static_cast<int>(filter.kind()), filter.value());
}
