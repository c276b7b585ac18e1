#pragma once

#include <QHash>
#include <QString>

#include <optional>

// How one side (source or target task) of a capture's route narrows the inbox list.
class RouteFilter {
public:
    enum class Kind { all, unassigned, thread, title };

    RouteFilter() = default;
    static RouteFilter all() { return RouteFilter(); }
    static RouteFilter unassigned() { return RouteFilter(Kind::unassigned, {}); }
    static RouteFilter thread(const QString &id) { return RouteFilter(Kind::thread, id); }
    static RouteFilter title(const QString &title) { return RouteFilter(Kind::title, title); }

    Kind kind() const { return m_kind; }
    // The task id of `thread` or the trimmed title of `title`; empty otherwise.
    const QString &value() const { return m_value; }

    // Judges one side of a capture: its task id and task title on that side.
    bool matches(const std::optional<QString> &id, const std::optional<QString> &title) const;

    bool operator==(const RouteFilter &) const = default;

private:
    RouteFilter(Kind kind, const QString &value)
        : m_kind(kind)
        , m_value(value) {}

    Kind m_kind = Kind::all;
    QString m_value;
};

size_t qHash(const RouteFilter &filter, size_t seed = 0);

// One entry of a route filter menu.
struct RouteFilterOption {
    RouteFilter filter;
    QString title;

    bool operator==(const RouteFilterOption &) const = default;
};
