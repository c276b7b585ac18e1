/*
 * Checks which routes a filter lets through and when two filters are equal. A route's side is an
 * optional thread id plus an optional title, and each table row gives one filter, one such side
 * and the expected answer. The second test covers the equality and hash that hashed containers
 * rely on.
 */
#include "inbox/route_filter.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Side = std::pair<std::optional<QString>, std::optional<QString>>;

// The result always holds a value: s("") is a present but empty string, unlike std::nullopt, and
// the table tests both.
std::optional<QString> s(const char *text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST(RouteFilter, MatchesOneSideOfARoute) {
    struct Case {
        const char *name;
        RouteFilter filter;
        std::optional<QString> id;
        std::optional<QString> title;
        bool expected;
    };
    // A thread filter compares the id alone, so title "t1" does not help when the id is "t2". A
    // title filter needs a missing or empty id and compares trimmed text with case kept: "
    // word\n" matches "word", "Word" does not. Unassigned wants no id and no title, where empty or
    // blank counts as none.
    const Case cases[] = {
        {"all takes anything", RouteFilter::all(), s("t1"), s("Title"), true},
        {"all takes nothing", RouteFilter::all(), std::nullopt, std::nullopt, true},
        {"thread equal id", RouteFilter::thread("t1"), s("t1"), std::nullopt, true},
        {"thread other id", RouteFilter::thread("t1"), s("t2"), s("t1"), false},
        {"thread no id", RouteFilter::thread("t1"), std::nullopt, s("t1"), false},
        {"thread empty filter empty id", RouteFilter::thread(""), s(""), std::nullopt, true},
        {"title trimmed equal", RouteFilter::title("word"), std::nullopt, s("  word\n"), true},
        {"title with empty id", RouteFilter::title("word"), s(""), s("word"), true},
        {"title with an id", RouteFilter::title("word"), s("t1"), s("word"), false},
        {"title absent", RouteFilter::title("word"), std::nullopt, std::nullopt, false},
        {"title differs in case", RouteFilter::title("word"), std::nullopt, s("Word"), false},
        {"unassigned nothing", RouteFilter::unassigned(), std::nullopt, std::nullopt, true},
        {"unassigned empty id blank title", RouteFilter::unassigned(), s(""), s(" \t "), true},
        {"unassigned with id", RouteFilter::unassigned(), s("t1"), std::nullopt, false},
        {"unassigned with title", RouteFilter::unassigned(), std::nullopt, s("x"), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.filter.matches(c.id, c.title), c.expected) << c.name;
    }
}

TEST(RouteFilter, EqualityAndHashFollowCaseAndText) {
    EXPECT_EQ(RouteFilter::thread("a"), RouteFilter::thread("a"));
    EXPECT_NE(RouteFilter::thread("a"), RouteFilter::title("a"));
    EXPECT_NE(RouteFilter::thread("a"), RouteFilter::thread("b"));
    EXPECT_EQ(RouteFilter::all(), RouteFilter());
    EXPECT_NE(RouteFilter::all(), RouteFilter::unassigned());
    // Equal filters must hash alike, or a lookup in a hashed container could miss one.
    EXPECT_EQ(qHash(RouteFilter::title("x")), qHash(RouteFilter::title("x")));
}
