/*
 * Raises SIGTERM, SIGINT and SIGHUP in turn against the test process itself and checks that a live
 * TerminationSignals reports the number once through its received signal. The inner scope then
 * destroys that object, so the second half of the test reads the disposition it leaves behind.
 */
#include "platform/termination_signals.h"

#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct SignalCase {
    const char *name;
    int number;
};

void PrintTo(const SignalCase &c, std::ostream *out) {
    *out << c.name;
}

class TerminationSignalsTest : public testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignalsTest, SignalArrivesOnTheEventLoopAndDefaultsComeBackAfterwards) {
    {
        TerminationSignals signals;
        QSignalSpy received(&signals, &TerminationSignals::received);
        ASSERT_EQ(::raise(GetParam().number), 0); // the process survives: the handler only writes a byte
        ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
        EXPECT_EQ(received.at(0).at(0).toInt(), GetParam().number);
    }
    struct sigaction current = {};
    // A null new action makes sigaction only read the current disposition, so the check itself
    // changes nothing.
    ASSERT_EQ(::sigaction(GetParam().number, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                         SignalCase{"Hup", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
