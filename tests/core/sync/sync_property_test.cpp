// Random scripts of saves, edits, archives, queueing and passes on two to five
// machines that share one folder. Once every machine has passed until a whole
// round changes nothing, they must agree, whatever the order of events and
// whichever ids were drawn.
//
// PEBBLEWRIGHT_SYNC_SEED=<n> replays one scenario; PEBBLEWRIGHT_SYNC_SCENARIOS=<n>
// runs that many from PEBBLEWRIGHT_SYNC_FIRST_SEED (1 by default), stopping after
// PEBBLEWRIGHT_SYNC_FAILURES failed ones (3 by default).
// PEBBLEWRIGHT_SYNC_IDS=random draws each scenario's ids at random instead of
// from its seed; PEBBLEWRIGHT_SYNC_ID_DRAW=<n> replays one such draw (a failure
// names it). PEBBLEWRIGHT_SYNC_GENERATOR=narrow runs the scripts of two to four
// machines and up to 40 steps that the seeds found before the widening name.
// PEBBLEWRIGHT_SYNC_TRACE=1 adds every pass's result and journal to the script.
// Each scenario's outcome is also printed in lines starting "sync-property",
// which tests/core/sync/run-sync-property sums up.
#include "sync_property_check.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

std::optional<quint64> environmentNumber(const char *name) {
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok, 0);
    return ok ? std::optional(value) : std::nullopt;
}

quint64 randomDraw() {
    static std::random_device device;
    quint64 draw = 0;
    while (draw == 0) {
        draw = (quint64(device()) << 32) | device();
    }
    return draw;
}

QString replayCommand(quint64 seed, quint64 draw, bool narrow) {
    QString command = QStringLiteral("PEBBLEWRIGHT_SYNC_SEED=%1").arg(seed);
    if (draw != 0) {
        command += QStringLiteral(" PEBBLEWRIGHT_SYNC_ID_DRAW=%1").arg(draw);
    }
    if (narrow) {
        command += QStringLiteral(" PEBBLEWRIGHT_SYNC_GENERATOR=narrow");
    }
    return command;
}

} // namespace

// The default run stays short enough for every test run; the runner script
// takes ranges of hundreds of thousands.
TEST(SyncProperty, MachinesThatSettleAgreeWhateverTheOrderOfEvents) {
    const std::optional<quint64> only = environmentNumber("PEBBLEWRIGHT_SYNC_SEED");
    const quint64 count = environmentNumber("PEBBLEWRIGHT_SYNC_SCENARIOS").value_or(20);
    const quint64 first = only.value_or(environmentNumber("PEBBLEWRIGHT_SYNC_FIRST_SEED").value_or(1));
    const quint64 last = only ? *only : first + count - 1;
    const quint64 maxFailures = environmentNumber("PEBBLEWRIGHT_SYNC_FAILURES").value_or(3);
    const bool randomIDs = qEnvironmentVariable("PEBBLEWRIGHT_SYNC_IDS") == QStringLiteral("random");
    const std::optional<quint64> pinnedDraw = environmentNumber("PEBBLEWRIGHT_SYNC_ID_DRAW");
    const bool narrow = qEnvironmentVariable("PEBBLEWRIGHT_SYNC_GENERATOR") == QStringLiteral("narrow");
    QStringList failed;
    quint64 ran = 0;
    for (quint64 seed = first; seed <= last && quint64(failed.size()) < maxFailures; ++seed, ++ran) {
        const quint64 draw = pinnedDraw.value_or(randomIDs ? randomDraw() : 0);
        const SeedOutcome outcome = checkSeed(seed, draw, narrow ? narrowScripts : wideScripts);
        if (outcome.problems.isEmpty()) {
            continue;
        }
        failed.append(QStringLiteral("%1:%2").arg(seed).arg(draw));
        std::cout << "sync-property failed: seed " << seed << " draw " << draw << '\n';
        for (const QString &problem : outcome.problems) {
            if (!problem.startsWith(QLatin1Char(' '))) {
                std::cout << "sync-property problem: seed " << seed << " draw " << draw << ": "
                          << qPrintable(problem) << '\n';
            }
        }
        std::cout.flush();
        ADD_FAILURE() << "seed " << seed << ", id draw " << draw << " (replay with "
                      << qPrintable(replayCommand(seed, draw, narrow)) << ")\n"
                      << qPrintable(outcome.script.join(QLatin1Char('\n'))) << "\n--\n"
                      << qPrintable(outcome.problems.join(QLatin1Char('\n')));
    }
    std::cout << "sync-property ran " << ran << " scenarios from seed " << first << ", " << failed.size()
              << " failed (ids "
              << (pinnedDraw  ? "given"
                  : randomIDs ? "random"
                              : "from the seed")
              << ", generator " << (narrow ? "narrow" : "wide") << ")" << std::endl;
    if (!failed.isEmpty()) {
        ADD_FAILURE() << failed.size() << " of " << ran << " scenarios failed, seed:draw "
                      << qPrintable(failed.join(QLatin1Char(' ')));
    }
}

// Scenarios the check once failed, replayed whole, with what went wrong then.
// Their seeds name scripts of the generator before it was widened.
TEST(SyncProperty, ScenariosThatOnceFailedSettleAlike) {
    const QList<FailedSeed> seeds{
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
    expectSeedsSettle(seeds, narrowScripts);
}
