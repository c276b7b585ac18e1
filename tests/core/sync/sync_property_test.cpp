// Random scripts of saves, edits, archives, queueing and passes on two to four
// machines that share one folder. Once every machine has passed until a whole
// round changes nothing, they must agree, whatever the order of events and
// whichever revision ids were drawn.
//
// PEBBLEWRIGHT_SYNC_SEED=<n> replays one scenario; PEBBLEWRIGHT_SYNC_SCENARIOS=<n>
// runs that many from PEBBLEWRIGHT_SYNC_FIRST_SEED (1 by default), stopping after
// PEBBLEWRIGHT_SYNC_FAILURES failed ones (3 by default);
// PEBBLEWRIGHT_SYNC_TRACE=1 adds every pass's result and journal to the script.
#include "sync_property_check.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

int environmentNumber(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

TEST(SyncProperty, MachinesThatSettleAgreeWhateverTheOrderOfEvents) {
    const int only = environmentNumber("PEBBLEWRIGHT_SYNC_SEED", -1);
    const int count = environmentNumber("PEBBLEWRIGHT_SYNC_SCENARIOS", 100);
    const int first = only >= 0 ? only : environmentNumber("PEBBLEWRIGHT_SYNC_FIRST_SEED", 1);
    const int last = only >= 0 ? only : first + count - 1;
    const int maxFailures = environmentNumber("PEBBLEWRIGHT_SYNC_FAILURES", 3);
    QStringList failed;
    int ran = 0;
    for (int seed = first; seed <= last && failed.size() < maxFailures; ++seed, ++ran) {
        const SeedOutcome outcome = checkSeed(quint64(seed));
        if (!outcome.problems.isEmpty()) {
            failed.append(QString::number(seed));
            ADD_FAILURE() << "seed " << seed << " (replay with PEBBLEWRIGHT_SYNC_SEED=" << seed << ")\n"
                          << qPrintable(outcome.script.join(QLatin1Char('\n'))) << "\n--\n"
                          << qPrintable(outcome.problems.join(QLatin1Char('\n')));
        }
    }
    if (!failed.isEmpty()) {
        ADD_FAILURE() << failed.size() << " of " << ran << " scenarios failed, seeds "
                      << qPrintable(failed.join(QLatin1Char(' ')));
    }
}

// Scenarios the check once failed, replayed whole, with what went wrong then.
TEST(SyncProperty, ScenariosThatOnceFailedSettleAlike) {
    const struct {
        quint64 seed;
        const char *what;
    } cases[] = {
        {281, "two machines kept their own texts through an archive and a restore: a text shown twice"},
        {293, "never settled"},
        {3103, "a text handed to Codex under an idea and under its copy"},
        {6123, "a text shown twice on four machines"},
        {7535, "never settled: an idea archived where another machine had it queued"},
        {7922, "never settled"},
        {8176, "an edit over a text a decision handed to another idea made a copy of its own"},
        {2676, "a copy shown by one machine alone was left in its store"},
        {6394, "two machines kept their own texts and queued each other's copies"},
        {60115, "the refused text was shown beside the idea already and was shown again"},
        {334, "a text shown twice"},
        {891, "a text shown twice"},
        {42323, "a text shown twice, and other revision ids ended elsewhere"},
        {26882, "a copy of a kept text made while the text was shown archived, then restored: shown twice"},
        {41663, "an archived text shown twice"},
        {44824, "an idea archived on two machines and restored on two: shown twice"},
        {74010, "a text shown twice"},
        {75241, "the other machine's text archived and restored beside a kept one: the kept text lost"},
        {98532, "a text shown twice"},
        {13665, "the text shown beside a kept one edited and queued: the edit lost"},
        {7919, "a text shown beside a kept one edited: the edit lost"},
    };
    for (const auto &c : cases) {
        const SeedOutcome outcome = checkSeed(c.seed);
        EXPECT_TRUE(outcome.problems.isEmpty())
            << "seed " << c.seed << " (" << c.what << ")\n"
            << qPrintable(outcome.script.join(QLatin1Char('\n'))) << "\n--\n"
            << qPrintable(outcome.problems.join(QLatin1Char('\n')));
    }
}

// Scenarios that still end with a text shown twice, kept to replay while they
// are mended (--gtest_also_run_disabled_tests).
TEST(SyncProperty, DISABLED_ScenariosThatStillShowATextTwice) {
    const struct {
        quint64 seed;
        const char *what;
    } cases[] = {
        {88738, "one machine keeps its text where another keeps its own and delivered that one twice"},
    };
    for (const auto &c : cases) {
        const SeedOutcome outcome = checkSeed(c.seed);
        EXPECT_TRUE(outcome.problems.isEmpty())
            << "seed " << c.seed << " (" << c.what << ")\n"
            << qPrintable(outcome.script.join(QLatin1Char('\n'))) << "\n--\n"
            << qPrintable(outcome.problems.join(QLatin1Char('\n')));
    }
}
