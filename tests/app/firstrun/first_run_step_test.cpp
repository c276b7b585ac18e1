/*
 * Checks how the starting step of the first run is read from the command line: the value after the
 * first step flag, held within 0 to 2, or 0 when it is missing or not a whole number.
 */
#include "firstrun/first_run_step.h"

#include <gtest/gtest.h>

TEST(FirstRunStep, ReadsTheValueAfterTheFirstStepArgument) {
    struct Case {
        QStringList arguments;
        int expected;
    };
    const QString flag = QStringLiteral("-firstrunStep");
    // Numbers out of range are clamped, so 7 gives 2 and -2 gives 0. The largest signed 64-bit
    // value still parses and clamps to 2, while one more overflows and gives 0. The first flag
    // decides even if its value is unreadable: "x" followed by a second flag with "2" gives 0.
    const Case cases[] = {
        {{QStringLiteral("app")}, 0},
        {{QStringLiteral("app"), QStringLiteral("-firstrun"), flag, QStringLiteral("1")}, 1},
        {{QStringLiteral("app"), flag, QStringLiteral("7")}, 2},
        {{QStringLiteral("app"), flag, QStringLiteral("-2")}, 0},
        {{QStringLiteral("app"), flag, QStringLiteral("+1")}, 1},
        {{QStringLiteral("app"), flag, QStringLiteral("two")}, 0},
        {{QStringLiteral("app"), flag, QStringLiteral("1x")}, 0},
        {{QStringLiteral("app"), flag, QStringLiteral(" 1")}, 0},
        {{QStringLiteral("app"), flag, QStringLiteral("+")}, 0},
        {{QStringLiteral("app"), flag, QString()}, 0},
        {{QStringLiteral("app"), flag}, 0},
        {{QStringLiteral("app"), flag, QStringLiteral("9223372036854775807")}, 2},
        {{QStringLiteral("app"), flag, QStringLiteral("9223372036854775808")}, 0},  // overflow
        {{QStringLiteral("app"), flag, QStringLiteral("-9223372036854775808")}, 0}, // fits, clamps
        {{QStringLiteral("app"), flag, QStringLiteral("1"), flag, QStringLiteral("2")}, 1},
        {{QStringLiteral("app"), flag, QStringLiteral("x"), flag, QStringLiteral("2")}, 0},
        {{QStringLiteral("app"), flag, QString::fromUtf8("\u0661")},
         0}, // Arabic-Indic digit is not decimal here
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstRunInitialStep(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
    }
}
