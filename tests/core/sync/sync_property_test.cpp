// Random scripts of saves, edits, archives, queueing and passes on two or three
// machines that share one folder. Once every machine has passed until a whole
// round changes nothing, they must agree, whatever the order of events.
//
// PEBBLEWRIGHT_SYNC_SEED=<n> replays one scenario; PEBBLEWRIGHT_SYNC_SCENARIOS=<n>
// runs that many (a few hundred by default).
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
    const int count = environmentNumber("PEBBLEWRIGHT_SYNC_SCENARIOS", 300);
    const int first = only >= 0 ? only : 1;
    const int last = only >= 0 ? only : count;
    int failures = 0;
    for (int seed = first; seed <= last && failures < 3; ++seed) {
        SyncScenario scenario{quint64(seed)};
        scenario.runRandomScript();
        const QStringList problems = scenario.settleAndCheck();
        if (!problems.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (replay with PEBBLEWRIGHT_SYNC_SEED=" << seed << ")\n"
                          << qPrintable(scenario.script().join(QLatin1Char('\n'))) << "\n--\n"
                          << qPrintable(problems.join(QLatin1Char('\n')));
        }
    }
}
