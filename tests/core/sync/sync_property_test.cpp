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
