/*
 * Checks how usage figures are read from app-server output that holds one JSON message per line.
 * The parser passes over lines until it finds a result for the numeric id 2 that carries usage,
 * takes the codex entry of the limit map if there is one and rateLimits otherwise, and then checks
 * the ranges of the chosen windows. Output without a usable answer gives no value.
 */
#include "store/codex_usage_snapshot.h"

#include <gtest/gtest.h>

namespace {

// The id is inserted as raw JSON, so a caller can pass "\"2\"" to get a string id in place of a
// number.
QByteArray response(const QByteArray &result, const QByteArray &id = "2") {
    return "{\"id\":" + id + ",\"result\":" + result + "}";
}

// Extra members land directly after the number and must begin with a comma. QByteArray::number
// keeps six significant digits by default, which is enough for values such as 100.5.
QByteArray limits(double used, const QByteArray &extra = {}) {
    return "{\"primary\":{\"usedPercent\":" + QByteArray::number(used) + extra + "}}";
}

} // namespace

TEST(CodexUsageSnapshotTest, PicksTheIdTwoResponseAndPrefersTheCodexLimit) {
    // The value 5 is ruled out by its id 0, and 10 by the codex entry beside it, which leaves 20.
    const QByteArray output = response("{}", "1") + "\n" +
                              response("{\"rateLimits\":" + limits(5) + "}", "0") + "\n" +
                              response("{\"rateLimits\":" + limits(10) +
                                       ",\"rateLimitsByLimitId\":{\"codex\":" + limits(20) + "}}");
    const auto parsed = CodexUsageSnapshot::parse(output);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->primary->usedPercent, 20);
    EXPECT_FALSE(parsed->secondary.has_value());
}

TEST(CodexUsageSnapshotTest, ChoosesTheWindowByTheRules) {
    // A missing codex entry falls back to rateLimits, but one that is present without windows
    // fails the parse, so 33 is not used. The bounds 0 and 100 are included. A window without
    // usedPercent only disqualifies its line, and the next one supplies 34. The largest reset time
    // is 253402300799, which is 9999-12-31 23:59:59 UTC.
    const struct {
        const char *name;
        QByteArray output;
        std::optional<double> primaryUsed; // none: the parse fails
    } cases[] = {
        {"codex member missing falls back to rateLimits",
         response("{\"rateLimitsByLimitId\":{\"other\":" + limits(1) + "},\"rateLimits\":" + limits(30) +
                  "}"),
         30},
        {"empty limit map falls back to rateLimits",
         response("{\"rateLimitsByLimitId\":{},\"rateLimits\":" + limits(31) + "}"), 31},
        {"result without usage is passed over",
         response("{}") + "\n" + response("{\"rateLimits\":" + limits(32) + "}"), 32},
        {"codex member without windows throws",
         response("{\"rateLimitsByLimitId\":{\"codex\":{}},\"rateLimits\":" + limits(33) + "}"),
         std::nullopt},
        {"zero accepted", response("{\"rateLimits\":" + limits(0) + "}"), 0},
        {"hundred accepted", response("{\"rateLimits\":" + limits(100) + "}"), 100},
        {"above hundred throws", response("{\"rateLimits\":" + limits(100.5) + "}"), std::nullopt},
        {"negative throws", response("{\"rateLimits\":" + limits(-1) + "}"), std::nullopt},
        {"zero duration throws", response("{\"rateLimits\":" + limits(1, ",\"windowDurationMins\":0") + "}"),
         std::nullopt},
        {"last second of 9999 accepted",
         response("{\"rateLimits\":" + limits(2, ",\"resetsAt\":253402300799") + "}"), 2},
        {"a second later throws",
         response("{\"rateLimits\":" + limits(2, ",\"resetsAt\":253402300800") + "}"), std::nullopt},
        {"window without usedPercent makes the line unreadable",
         response("{\"rateLimits\":{\"primary\":{\"windowDurationMins\":5}}}") + "\n" +
             response("{\"rateLimits\":" + limits(34) + "}"),
         34},
        {"string id is passed over",
         response("{\"rateLimits\":" + limits(1) + "}", "\"2\"") + "\n" +
             response("{\"rateLimits\":" + limits(35) + "}"),
         35},
        {"error response instead of result", "{\"id\":2,\"error\":{\"code\":-1,\"message\":\"no\"}}",
         std::nullopt},
        {"CRLF line ends",
         response("{}", "1") + "\r\n" + response("{\"rateLimits\":" + limits(36) + "}") + "\r\n", 36},
        {"garbage lines are passed over",
         "not json\n[1,2]\n" + response("{\"rateLimits\":" + limits(37) + "}"), 37},
        {"empty output", QByteArray(), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parsed = CodexUsageSnapshot::parse(c.output);
        if (!c.primaryUsed) {
            EXPECT_FALSE(parsed.has_value()) << c.name;
            continue;
        }
        // These assertions stop the test before an empty optional is dereferenced below.
        ASSERT_TRUE(parsed.has_value()) << c.name;
        ASSERT_TRUE(parsed->primary.has_value()) << c.name;
        EXPECT_EQ(parsed->primary->usedPercent, *c.primaryUsed) << c.name;
    }
}

TEST(CodexUsageSnapshotTest, KeepsOptionalFieldsAndBothWindows) {
    const auto parsed =
        CodexUsageSnapshot::parse(response("{\"rateLimits\":{\"primary\":{\"usedPercent\":12.5,"
                                           "\"windowDurationMins\":300,\"resetsAt\":1700000000.5},"
                                           "\"secondary\":{\"usedPercent\":-0.0,\"resetsAt\":null}}}"));
    ASSERT_TRUE(parsed.has_value());
    // The fraction of the reset time is kept, a null reset time reads as absent, and -0.0 passes
    // the range check because it compares equal to 0.
    const CodexUsageSnapshot expected{CodexUsageWindow{12.5, 300, 1700000000.5},
                                      CodexUsageWindow{0, std::nullopt, std::nullopt}};
    EXPECT_EQ(*parsed, expected);
}
