// Scripts told step by step, each run under several draws of clocks, idea ids
// and revision ids: a script that settles under one draw can fail under another.
#include "sync_property_check.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct ScriptCase {
    const char *name;
    int machines;
    // Steps as sync_script.h reads them; every machine passes until nothing
    // changes after the last.
    const char *script;
    // When given: what every machine shows once settled, ids aside.
    QStringList everything = {};
    int draws = 8;
    // When given: texts every machine shows once, archived or not.
    QStringList once = {};
    // Which branch an idea keeps follows the draw of ids, so under some draws
    // a step names a text an edit has replaced there already: it is skipped.
    bool skipStepsNotShown = false;
};

void PrintTo(const ScriptCase &c, std::ostream *out) {
    *out << c.name;
}

class SyncScripts : public testing::TestWithParam<ScriptCase> {};

QStringList shownTexts(SyncDevice &device) {
    QStringList all;
    for (const SharedIdea &shown : device.ideas()) {
        all.append(shown.text + (shown.archived ? QStringLiteral(" (archived)") : QString()));
    }
    all.sort();
    return all;
}

} // namespace

TEST_P(SyncScripts, SettleUnderEveryDraw) {
    const ScriptCase &c = GetParam();
    const auto steps = parseScript(QString::fromUtf8(c.script));
    ASSERT_TRUE(steps.has_value()) << qPrintable(steps.error());
    QStringList failedDraws;
    for (quint64 draw = 1; draw <= quint64(c.draws); ++draw) {
        SyncScenario scenario(draw, c.machines);
        if (c.skipStepsNotShown) {
            scenario.skipStepsNotShown();
        }
        scenario.run(*steps);
        QStringList problems = scenario.settleAndCheck();
        for (int machine = 0; machine < scenario.machineCount() && !c.everything.isEmpty(); ++machine) {
            const QStringList shown = shownTexts(scenario.machine(machine));
            if (shown != c.everything) {
                problems.append(
                    QStringLiteral("%1 shows %2, not %3")
                        .arg(QChar('A' + machine))
                        .arg(shown.join(QStringLiteral(", ")), c.everything.join(QStringLiteral(", "))));
            }
        }
        for (int machine = 0; machine < scenario.machineCount(); ++machine) {
            const QStringList shown = shownTexts(scenario.machine(machine));
            for (const QString &text : c.once) {
                const auto times = std::count_if(shown.begin(), shown.end(), [&](const QString &one) {
                    return one == text || one == text + QStringLiteral(" (archived)");
                });
                if (times != 1) {
                    problems.append(QStringLiteral("%1 shows %2 %3 times")
                                        .arg(QChar('A' + machine))
                                        .arg(text)
                                        .arg(times));
                }
            }
        }
        if (!problems.isEmpty()) {
            failedDraws.append(QString::number(draw));
            ADD_FAILURE() << "draw " << draw << "\n"
                          << qPrintable(scenario.script().join(QLatin1Char('\n'))) << "\n--\n"
                          << qPrintable(problems.join(QLatin1Char('\n')));
        }
    }
    EXPECT_TRUE(failedDraws.isEmpty())
        << "failed in draws " << qPrintable(failedDraws.join(QLatin1Char(' '))) << " of " << c.draws;
}

INSTANTIATE_TEST_SUITE_P(
    Issue, SyncScripts,
    testing::Values(
        // A's typing began over t1 before a pass brought B's edit, and was saved over it
        // (also after A's own edit of t1, and over an archive): B's text stays beside A's.
        ScriptCase{"AnEditTypedOverAPassKeepsTheOtherMachinesText",
                   2,
                   "A saves t1; pass A; pass B; B edits t1 → t2; pass B; pass A; A edits t2 → t3 over t1",
                   {QStringLiteral("t2"), QStringLiteral("t3")}},
        // D's typing began over t4 before its pass brought B's edit; A's archive of t4
        // reached the others only after D had settled the two edits.
        ScriptCase{"AnEditTypedOverAPassMeetsAnArchiveSettledLater",
                   4,
                   "C saves t4; pass C; pass A; pass B; B edits t4 → t11; A queues t4; A archives t4; "
                   "pass D; pass B; pass D; D edits t11 → t28 over t4",
                   {},
                   16,
                   {QStringLiteral("t11"), QStringLiteral("t28")}},
        // B's typing over t5 was recorded beside C's t7 and A's archive; B's next edit
        // replaces the typed text, not the text it was typed over.
        ScriptCase{"TheEditAfterAnEditTypedOverAPassReplacesIt",
                   3,
                   "B saves t5; pass B; pass C; pass A; C edits t5 → t7; pass C; A archives t5; pass B; "
                   "pass A; B edits t7 → t9 over t5; pass B; B edits t9 → t14",
                   {},
                   16,
                   {QStringLiteral("t7"), QStringLiteral("t14")}},
        // A showed B's kept t2 in place of its own queued idea; C's edit took its place
        // there as A's typing over t2 went on: t12 goes beside t7, not over it.
        ScriptCase{"AnEditTypedOverATextShownInPlaceOfAnotherGoesBeside",
                   3,
                   "C saves t2; pass C; pass A; A edits t2 → t6; pass B; B queues t2; A queues t6; "
                   "C edits t2 → t7; pass A; pass B; pass A; pass C; pass A; A edits t7 → t12 over t2",
                   {},
                   16,
                   {QStringLiteral("t7"), QStringLiteral("t12")}},
        // A keeps its queued t7 and, once C's copy of it moved on to t16, shows it in a
        // copy of its own, archived as it was; B restores the old t7 in C's copy.
        ScriptCase{"ARestoreOfATextAMachineKeepsArchivedInACopyOfItsOwnShowsOnce",
                   3,
                   "C saves t1; C edits t1 → t2; pass C; pass A; A edits t2 → t7; pass A; C queues t2; "
                   "A queues t7; pass C; C archives t7; pass C; C edits archived t7 → t16; pass A; pass B; "
                   "pass C; pass A; B restores t7; pass B; B restores t7",
                   {},
                   16,
                   {QStringLiteral("t2"), QStringLiteral("t7"), QStringLiteral("t16")},
                   true},
        // C keeps t6, whose first copy moved on to t19: its own copy of t6 takes an id
        // derived from that one. D's restore of t6 is carried into the copy B edited.
        ScriptCase{"ARestoreOfATextAMachineKeepsUnderADerivedCopyIDShowsOnce",
                   4,
                   "C saves t1; pass C; C edits t1 → t6; pass A; pass C; C queues t6; A queues t1; pass D; "
                   "D archives t6; pass B; pass D; pass A; B edits t6 → t19; pass B; D restores t6; "
                   "B edits archived t6 → t23",
                   {},
                   16,
                   {QStringLiteral("t1"), QStringLiteral("t6"), QStringLiteral("t19"), QStringLiteral("t23")},
                   true},
        // E keeps t3, and C's archive of it settled beside E's decision; B restores the
        // archived copy D's archive went to while E restores the idea.
        ScriptCase{"RestoresOfATextArchivedBesideADecisionShowOnce",
                   5,
                   "E saves t3; pass E; E queues t3; pass D; pass B; D archives t3; pass C; pass D; "
                   "B edits t3 → t12; pass B; C archives t3; pass E; pass C; pass E; B restores t3; "
                   "E restores t3",
                   {},
                   16,
                   {QStringLiteral("t3"), QStringLiteral("t12")},
                   true},
        ScriptCase{"AnEditTypedOverTwoPassesOfThreeMachinesKeepsEveryText",
                   3,
                   "A saves t1; pass A; pass B; pass C; B edits t1 → t2; C archives t1; pass B; pass C; "
                   "pass A; A edits t2 → t3 over t1",
                   {},
                   8,
                   {QStringLiteral("t2"), QStringLiteral("t3")}},
        // Two machines archive a text a third edits meanwhile; no one queues.
        ScriptCase{"ArchivesOnTwoMachinesMeetAnEditOnAThird",
                   3,
                   "A saves t1; pass A, B, C; A edits t1 → t2; pass A; B edits t1 → t3; pass C; pass B; "
                   "B archives t2; A archives t2; C edits t2 → t4; pass C",
                   {},
                   20},
        // An edit lands in the other machine's queued copy; a text only one
        // machine showed is uploaded as a new idea.
        ScriptCase{"TwoMachinesQueueEachOthersTextsWhileOneEdits", 2,
                   "B saves t1; pass B; pass A; A edits t1 → t3; B queues t1; pass A; A queues t3; pass B; "
                   "pass A; B queues t3; A edits t1 → t4"},
        ScriptCase{"AQueuedIdeaArchivedElsewhereAndQueuedAgainAsTheEdit", 3,
                   "A saves t1; pass A; A edits t1 → t2; pass C; A queues t2; C queues t1; pass B; "
                   "B archives t1; pass A; pass C; C queues t2"},
        // A machine that keeps an idea takes other machines' archive changes
        // of it all or none: the archive and the restore after it cancel.
        ScriptCase{"AQueuedIdeaTakesTheRestoreAfterTheArchive",
                   3,
                   "C saves t1; pass C; pass B; pass A; C edits t1 → t2; pass C; A queues t1; B archives t1; "
                   "pass B; B restores t1; C queues t2",
                   {QStringLiteral("t1"), QStringLiteral("t2")}},
        // t3 only ever lived on C, which archived and replaced it.
        ScriptCase{"NoCopyOfATextItsWriterReplaced",
                   4,
                   "B saves t1; pass B; pass C; C edits t1 → t3; pass A; pass D; C archives t3; pass C; "
                   "D queues t1; C edits archived t3 → t7; A archives t1; pass D; D archives t1",
                   {QStringLiteral("t1 (archived)"), QStringLiteral("t7 (archived)")}},
        // A machine that keeps two ideas under exchanged ids archives one: the
        // other machine, keeping both under their own ids, archives it too.
        ScriptCase{"AnArchiveOfATextBothMachinesKeepUnderExchangedIds", 2,
                   "B saves t1; pass B; B edits t1 → t7; pass A; A queues t1; B queues t7; pass B; pass A; "
                   "pass B; A queues t7; B archives t1"},
        // t13 went into a copy while B replaced it: B's edit goes on there.
        ScriptCase{"AnEditOverATextMovedIntoACopyGoesOnThere", 3,
                   "A saves t4; pass A; pass C; C edits t4 → t9; C archives t9; pass C; "
                   "C edits archived t9 → t11; A archives t4; pass B; B edits archived t9 → t13; pass B; "
                   "B edits archived t13 → t19; pass C"},
        // t6 is delivered twice, once on each side of a swap: every machine
        // shows it twice, C under the id the other machines show t1 under.
        ScriptCase{"ATextDeliveredTwiceWhereOneMachineKeepsAnotherText",
                   3,
                   "A saves t1; pass A; pass B; A edits t1 → t6; pass C; C queues t1; pass A; A queues t6; "
                   "pass C; B edits t1 → t11; C queues t6; pass B",
                   {QStringLiteral("t1"), QStringLiteral("t11"), QStringLiteral("t6"), QStringLiteral("t6")}},
        // A edits away the copy that showed B's kept t17: B's text gets a copy
        // again, under an id no copy of that copy's own branches takes.
        ScriptCase{"AKeptTextWhoseCopyWasEditedAwayIsShownAgain", 3,
                   "A saves t13; pass A; A queues t13; pass B; B edits t13 → t17; B queues t17; pass B; "
                   "pass A; pass C; A edits t17 → t20; C archives t17"},
        // A's decision hands B's t7 to the copy that showed t6; B's edit of t7
        // goes on there.
        ScriptCase{"AnEditOverATextADecisionHandedToAnotherIdeaGoesOnThere", 3,
                   "B saves t3; pass B; B archives t3; pass A; pass B; A edits t3 → t6; A queues t6; "
                   "B edits archived t3 → t7; pass C; C edits archived t3 → t9; pass B; pass A; "
                   "B edits archived t7 → t15; pass C"},
        // A queues the text B decided, shown under the other id: B's decision
        // stands, and B's edits of the copy follow each other.
        ScriptCase{
            "AQueueOfTheOtherMachinesDecidedTextLeavesItDecided", 2,
            "B saves t2; pass B; pass A; A edits t2 → t7; A edits t7 → t10; pass A; pass B; "
            "A edits t10 → t13; B queues t10; A queues t13; pass A; pass B; B edits t13 → t22; pass A; "
            "pass B; A queues t10; B edits t22 → t25"},
        // A's decision takes t8 back from the copy B archives meanwhile: t8
        // shows once, archived or not alike everywhere.
        ScriptCase{"AnArchiveOfACopyWhoseTextADecisionTookBackShowsItOnce",
                   3,
                   "A saves t1; A edits t1 → t4; pass A; A edits t4 → t8; pass C; C edits t4 → t10; pass A; "
                   "A queues t8; pass C; pass B; B archives t8; pass A; pass B",
                   {},
                   8,
                   {"t8"}},
        // A's archive of t9 went into a copy beside B's edit; C's archive of
        // t9 is the same change and shows there.
        ScriptCase{"ArchivesOfOneTextOnTwoMachinesBesideAnEditShowOnce", 4,
                   "C saves t2; C edits t2 → t5; C edits t5 → t6; C edits t6 → t9; pass C; pass A; pass B; "
                   "A queues t9; B edits t9 → t20; C archives t9; pass A; A archives t9"},
        // C's decision refuses A's edit t23 of C's kept t8: t23 goes on beside
        // it, and no other idea's decision takes it in.
        ScriptCase{"AnEditOfAKeptTextOnAThirdMachineStaysShown", 4,
                   "B saves t2; B edits t2 → t6; B queues t6; pass B; pass C; C edits t6 → t8; C queues t8; "
                   "pass C; pass B; pass C; C archives t6; pass C; pass A; A edits archived t6 → t21; "
                   "A edits t8 → t23"},
        // C's decision takes t2 back from the copy A edits meanwhile: A's new
        // text stays apart from the text C keeps.
        ScriptCase{"AnEditOfACopyWhoseTextADecisionTookBackStaysApart", 3,
                   "B saves t2; B archives t2; pass B; pass A; pass C; B edits archived t2 → t6; "
                   "C restores archived t2; pass C; A edits archived t2 → t8; C queues t2; pass A; pass C; "
                   "A edits t2 → t13"},
        // B's edit t11 over A's t4, which a settlement moved into a copy, goes
        // on in that copy; no decision elsewhere takes it.
        ScriptCase{
            "AnEditOverACopiedTextGoesOnInTheCopyNotWhereADecisionKeepsIt", 3,
            "A saves t2; pass A; A edits t2 → t4; A queues t4; pass B; B edits t2 → t5; pass A; pass B; "
            "B queues t5; pass A; A archives t4; pass A; pass C; C edits t5 → t10; B edits t4 → t11; "
            "C edits archived t4 → t12"},
        // B keeps t15 after A edited the copy that showed it; C's restore of
        // that copy brings t15 back beside the copy made of B's kept text.
        ScriptCase{
            "ARestoreBesideTheCopyOfAKeptTextShowsItOnce", 4,
            "C saves t2; C edits t2 → t8; C edits t8 → t10; pass C; pass B; B edits t10 → t15; pass D; "
            "pass B; pass C; D queues t10; C archives t15; pass D; pass C; B queues t15; pass A; "
            "A edits archived t15 → t28; C restores archived t15"},
        ScriptCase{"FiveMachinesRestoreAKeptTextArchivedInACopy", 5,
                   "D saves t1; D edits t1 → t2; pass D; D archives t2; pass A; A edits t2 → t11; pass A; "
                   "D edits archived t2 → t15; pass E; E queues t11; pass C; C edits t11 → t17; pass C; "
                   "A archives t11; pass A; A edits t17 → t23; A restores archived t11; "
                   "D edits archived t15 → t26; pass D; pass E"},
        // B's decision hands t6 to a copy A edited meanwhile; B restores the
        // text shown beside it before that settles, while A edits it again:
        // the restore goes on from the copy, and A's t17 stays.
        ScriptCase{"ARestoreInACopyADecisionForkedGoesOnFromIt", 2,
                   "A saves t3; pass A; pass B; B queues t3; A edits t3 → t6; A queues t6; B archives t3; "
                   "pass B; pass A; pass B; A edits archived t3 → t15; B archives t6; pass A; pass B; "
                   "B restores archived t15; A edits archived t15 → t17"},
        // A archives the t2 it queued while E edits its own archive of t2: E's
        // t15 goes into the copy named after t2 archived, and E's next edit goes
        // on there, though the idea shows t2 archived too.
        ScriptCase{"ASecondEditOfAnArchivedTextGoesOnInItsCopy",
                   5,
                   "E saves t2; pass E; pass A; A queues t2; E archives t2; pass A; pass E; "
                   "E edits archived t2 → t15; A archives t2; pass E; E edits archived t15 → t21",
                   {"t2 (archived)", "t21 (archived)"}},
        // A keeps t2 in the idea and B in the copy a restore made of it: B's
        // t8, which both refuse, gets an idea of its own instead of going back
        // and forth between the two until a decision drops it.
        ScriptCase{"AnEditTwoMachinesRefuseInTwoIdeasGetsAnIdeaOfItsOwn",
                   3,
                   "B saves t2; B archives t2; pass B; pass A; A restores archived t2; pass A; A queues t2; "
                   "B edits archived t2 → t8; pass B; pass A; A archives t2; B queues t2",
                   {},
                   20},
        // A and B keep t6 and t4 in one idea. In one pass A archives its t6
        // (held in the copy that shows B's t4 here) and edits B's t4 to t9:
        // t9 is an idea of its own, not dropped because the archive was
        // recorded in the idea that holds t6.
        ScriptCase{"AnEditOfTheOtherMachinesTextBesideAnArchiveOfOnesOwnStays",
                   2,
                   "A saves t2; pass A; pass B; B edits t2 → t4; A edits t2 → t6; pass A; B queues t4; "
                   "A queues t6; pass B; pass A; A edits t4 → t9; A archives t6",
                   {"t4", "t6 (archived)", "t9"}},
        // A keeps t7 against B's decision for t10, so t7 shows in a copy of
        // its own; B's restore of t7 in the copy C edited meanwhile shows
        // there, not in a second copy.
        ScriptCase{
            "ARestoreOfATextAMachineKeepsShowsOnce", 4,
            "A saves t1; A edits t1 → t5; A edits t5 → t7; pass A; A queues t7; pass B; pass A; pass D; "
            "B edits t7 → t10; B queues t10; D archives t7; pass D; pass C; pass B; "
            "C edits archived t7 → t17; pass C; B restores archived t7"},
        // B keeps t7 against A's t13, archives and restores it; E archives and
        // restores the copy that showed t7: an archive or restore leaves B's
        // decision standing, and t7 shows once.
        ScriptCase{
            "AnArchiveOrRestoreOfADecidedTextLeavesItDecided", 5,
            "C saves t7; pass C; pass B; pass E; pass A; B queues t7; A edits t7 → t13; pass A; "
            "B archives t7; E archives t7; pass E; pass B; B restores archived t7; E restores archived t7"},
        // A keeps t8 against B's decision in a copy made again once D's edit
        // took the first copy on to t12; C's archive of t8 goes with A's
        // keeping, and A's own archive of it shows once.
        ScriptCase{"AnArchiveOfATextAMachineKeepsInACopyMadeAgainShowsOnce", 4,
                   "B saves t3; pass B; B queues t3; pass A; A edits t3 → t8; pass A; A queues t8; pass D; "
                   "pass C; D edits t8 → t12; pass B; pass D; C archives t8; pass A; A archives t8; pass C"},
        // A's t19, an edit of the text B's decision handed to a copy, went on
        // in a copy of its own; B then keeps t13 there over t19: t19 goes on
        // apart, not back in the idea it came from, where it had fallen away.
        ScriptCase{"AnEditARefusalTakesBackGoesOnApart",
                   2,
                   "A saves t2; pass A; pass B; B queues t2; A archives t2; pass A; A restores archived t2; "
                   "A edits t2 → t13; pass B; A queues t13; pass A; B restores archived t2; pass B; pass A; "
                   "B edits t13 → t16; A edits t2 → t19; pass B; B queues t13",
                   {},
                   8,
                   {},
                   true},
        // C keeps t10, A archives it, B's decision keeps t11 in its place and
        // hands t10 archived to a copy; D, not having seen that, archives t10
        // too: the same archive, shown once, where B's decision handed it.
        ScriptCase{"AnArchiveADecisionHandedToACopyShowsOnce", 4,
                   "B saves t1; pass B; pass D; D edits t1 → t5; B edits t1 → t6; B edits t6 → t7; "
                   "B edits t7 → t8; D edits t5 → t10; pass D; B edits t8 → t11; pass A; B queues t11; "
                   "D edits t10 → t13; pass C; C queues t10; B archives t11; pass D; pass C; pass D; "
                   "D archives t10; A archives t10"},
        // C keeps t1; B archives it, and after A's edit t1 → t14 moved that
        // archive into a copy, C archives its kept t1 too: the same archive,
        // shown once.
        ScriptCase{"AKeepingMachinesArchiveOfATextArchivedInACopyShowsOnce", 3,
                   "C saves t1; C queues t1; pass C; pass A; pass B; A archives t1; B archives t1; "
                   "A edits archived t1 → t11; pass A; pass C; pass A; A edits t1 → t14; C archives t1"},
        // C's decision hands D's t13 to the copy of B's archive, and B's
        // decision there moves it on to a copy of its own; D's edit t13 → t17
        // follows it there, so t13 does not stay beside t17.
        ScriptCase{"AnEditFollowsItsTextThroughTwoDecisions",
                   4,
                   "D saves t1; D edits t1 → t2; D edits t2 → t3; pass D; pass C; D edits t3 → t8; pass B; "
                   "D edits t8 → t10; B archives t3; D edits t10 → t13; pass D; C queues t3; pass B; "
                   "B restores archived t3; D edits t13 → t17; B queues t3; pass C",
                   {},
                   8,
                   {},
                   true},
        // A keeps t9 and archives it; C's edit moves the archive into a copy,
        // which A's decision takes back. B restores t9 where A keeps it and C
        // restores it in the copy: the same restore, shown once.
        ScriptCase{"ARestoreInACopyADecisionTookBackShowsOnce",
                   3,
                   "B saves t1; pass B; pass A; A edits t1 → t9; A queues t9; pass A; pass C; A archives t9; "
                   "pass A; C edits t9 → t15; pass B; B restores archived t9; pass C; C restores archived t9",
                   {},
                   8,
                   {},
                   true},
        // A archives t17; B's decision hands that archive to the copy of t6,
        // and D's decision there moves it on to a copy of its own. E's archive
        // of t17, made before it saw either, shows once.
        ScriptCase{
            "AnArchiveTwoDecisionsMovedOnShowsOnce",
            5,
            "E saves t1; pass E; pass C; C edits t1 → t6; pass C; pass B; B queues t6; E edits t1 → t17; "
            "pass E; pass A; pass D; D queues t6; E archives t6; E archives t17; A archives t17",
            {},
            8,
            {},
            true},
        // C keeps t7 against A's decision, so t7 shows in a copy; D's edit then
        // takes A's idea on to t11. A's archive of t7 where A's decision had
        // handed it, made before A saw C's copy, goes with C's keeping.
        ScriptCase{"AnArchiveOfAKeptTextAfterTheDecidedIdeaMovedOnShowsOnce",
                   4,
                   "A saves t5; pass A; pass B; pass D; A queues t5; B edits t5 → t7; pass C; pass B; "
                   "C archives t5; pass C; C queues t7; D edits t5 → t11; B edits t7 → t12; pass A; pass B; "
                   "A archives t7; pass C; pass D; D archives t7",
                   {},
                   8,
                   {},
                   true},
        // B and A edit t4, which A's decision handed to a copy, to t6 and t7;
        // C settles that copy having seen only B's edit. B's later edit t6 →
        // t10 replaces t6 wherever a machine put it.
        ScriptCase{"AnEditOfABranchSettledWithFewerHeadsReplacesItEverywhere",
                   3,
                   "A saves t1; A queues t1; pass A; pass C; A archives t1; C edits t1 → t4; pass C; pass A; "
                   "pass B; B edits archived t1 → t5; B edits t4 → t6; A edits t4 → t7; C queues t4; pass B; "
                   "pass C; B edits t6 → t10",
                   {},
                   32,
                   {},
                   true},
        // A and B archive t1 alike; C edits A's archive, so B's goes on in a
        // copy. A restores t1 in the idea and B in that copy: t1 shows once.
        ScriptCase{"RestoresOfOneArchiveMadeOnTwoMachinesShowOnce",
                   3,
                   "A saves t1; pass A; pass B; A archives t1; pass A; B archives t1; A restores t1; pass C; "
                   "C edits archived t1 → t8; pass C; pass B; B restores archived t1",
                   {},
                   8,
                   {},
                   true},
        // B archives t1 and restores it; C archives it too, meanwhile, and
        // restores it where it shows.
        ScriptCase{
            "AnArchiveMadeOnTwoMachinesAndUndoneOnOneShowsOnce",
            3,
            "C saves t1; pass C; pass B; B archives t1; C archives t1; pass B; B restores archived t1; "
            "pass B; pass C; C restores archived t1",
            {},
            8,
            {},
            true},
        // C keeps t2 where A keeps t6 and shows A's t6 beside it; in one pass C
        // archives and edits that t6 and restores its own t2, which B restores
        // too where A's decision put it.
        ScriptCase{"ARestoreOfAKeptTextBesideAnEditOfTheOtherMachinesTextShowsOnce",
                   3,
                   "C saves t2; pass C; pass A; A edits t2 → t6; A queues t6; pass B; C queues t2; "
                   "B archives t2; pass B; pass A; pass C; C archives t6; C restores archived t2; "
                   "C edits archived t6 → t10; pass B; B restores archived t2; pass C",
                   {},
                   8,
                   {},
                   true},
        ScriptCase{"ArchivesOfAQueuedTextAndOfTheEditBesideItShowOnce",
                   3,
                   "A saves t2; pass A; A edits t2 → t5; A queues t5; pass B; B edits t2 → t7; pass A; "
                   "pass B; pass C; B archives t7; A archives t5; B queues t5; pass B; C archives t7",
                   {},
                   8,
                   {},
                   true},
        // D's edit t12 → t18, refused by C's decision, goes on in the copy that
        // holds B's t17; that copy settles it beside t17.
        ScriptCase{"AnEditCarriedBackIntoACopyStaysThere",
                   4,
                   "C saves t1; C queues t1; pass C; pass A; A edits t1 → t5; A edits t5 → t9; pass A; "
                   "C archives t1; A edits t9 → t12; A queues t12; pass A; pass B; pass C; pass D; "
                   "D edits t12 → t14; D restores archived t1; D edits t14 → t16; pass A; pass D; "
                   "B edits t12 → t17; D edits t12 → t18; D archives t1",
                   {},
                   32,
                   {},
                   true},
        // A's decision hands B's t20 to the idea C's decision had handed t2;
        // that forks there, and A restores t20 where its view shows it while
        // B restores it in the idea: t20 shows once.
        ScriptCase{
            "RestoresOfATextADecisionHandedOnShowOnce",
            4,
            "A saves t2; pass A; pass B; B edits t2 → t6; pass B; A queues t2; pass C; B archives t6; "
            "A archives t2; C queues t6; pass A; pass D; pass C; B edits archived t6 → t20; pass B; "
            "D edits archived t2 → t22; pass D; pass A; B restores archived t20; A restores archived t20",
            {},
            8,
            {},
            true},
        // C keeps t2 against B's decision for t6, so t2 shows in a copy; A,
        // not having seen that, archives t2. The archive goes to that copy.
        ScriptCase{
            "AnArchiveOfATextAnotherMachineKeepsInACopyShowsOnce",
            4,
            "A saves t2; pass A; pass B; B edits t2 → t6; pass C; pass B; C queues t2; pass D; "
            "B queues t6; A archives t2; D edits t6 → t13; pass D; pass B; pass C; pass A; A archives t2",
            {},
            8,
            {QStringLiteral("t2")},
            true},
        // A keeps t16 where C archived t18, and hands t18 to the copy made of
        // A's restore; B, not having seen that, settles that copy and moves
        // t18 on into a copy of its own. C's edit t18 → t21 goes on there.
        ScriptCase{
            "AnEditOfATextMovedOnFromWhereADecisionHandedItGoesOnThere",
            3,
            "B saves t1; B edits t1 → t2; pass B; B edits t2 → t6; pass A; A archives t2; "
            "A edits archived t2 → t9; A edits archived t9 → t11; A edits archived t11 → t12; pass A; pass "
            "C; "
            "pass B; A restores t12; pass A; A edits t12 → t15; A edits t15 → t16; pass B; "
            "C edits archived t12 → t18; pass C; A queues t16; C edits archived t18 → t21; B archives t12",
            {},
            32,
            {QStringLiteral("t21")},
            true},
        // D keeps t4 where A archived t5; C keeps t4 in the copy D's decision
        // handed t5 to, and hands t5 on again. A's edit t5 → t13 follows it
        // there, beside the t4 both decisions keep.
        ScriptCase{
            "AnEditOfATextTwoDecisionsHandedOnFollowsItToTheEnd",
            4,
            "D saves t1; D archives t1; pass D; pass A; A edits archived t1 → t3; D edits archived t1 → t4; "
            "A edits archived t3 → t5; D restores archived t4; D queues t4; pass D; pass A; "
            "A edits archived t5 → t13; pass C; pass D; C queues t4; pass C; C queues t4; pass C",
            {},
            32,
            {QStringLiteral("t13")},
            true},
        // B settles A's restore of t12 into a copy, where B archives it too; A
        // edits the restore and keeps it against B's t17, which goes on into
        // that copy and on again beside B's archive. B's t19 follows it.
        ScriptCase{
            "AnEditOfAnArchivedCopyFollowsItPastAnArchiveOfTheSameText",
            3,
            "B saves t1; B edits t1 → t2; pass B; pass A; A archives t2; pass C; A edits archived t2 → t9; "
            "C queues t2; A edits archived t9 → t11; A edits archived t11 → t12; pass A; pass C; pass B; "
            "A restores archived t12; pass A; A edits t12 → t15; A edits t15 → t16; "
            "B edits archived t12 → t17; pass B; B edits archived t17 → t19; A queues t16; B archives t12",
            {},
            32,
            {QStringLiteral("t19")},
            true},
        // A's decision hands B's t5 to the copy that holds B's archive; B keeps
        // its archive there, so t5 goes on in a copy of its own, where B keeps
        // t17. C's and A's edits of t5 made there stay apart there, both shown.
        ScriptCase{
            "TwoEditsOfATextHandedOnAndBackBothShow",
            3,
            "A saves t4; pass A; pass B; A archives t4; pass A; B edits t4 → t5; B queues t5; "
            "A edits archived t4 → t17; A restores archived t17; A queues t17; pass B; "
            "B edits archived t4 → t21; pass A; pass B; pass C; C edits t5 → t22; B queues t17; pass A; "
            "A edits t5 → t26",
            {},
            32,
            {QStringLiteral("t22"), QStringLiteral("t26")},
            true},
        // Two machines archive t1 alike and each side edits the archive, so the
        // idea keeps one edit and the other goes on in a copy. Two machines
        // restore the archive meanwhile: the restore shows once.
        ScriptCase{
            "RestoresOfAnArchiveWhoseEditsWentApartShowOnce",
            4,
            "D saves t1; pass D; D archives t1; pass A; pass D; A archives t1; pass C; "
            "C edits archived t1 → t20; pass A; A edits archived t1 → t21; D restores archived t1; pass B; "
            "pass A; B restores archived t1; pass C",
            {},
            32,
            {QStringLiteral("t1"), QStringLiteral("t20"), QStringLiteral("t21")},
            true},
        // C's decision hands A's archived t10 to a copy, where E edits it; A
        // keeps t10, so it goes on in a copy of its own too. B and C restore
        // t10 meanwhile, one where C's decision took it from, one where it
        // took it: the restore shows once.
        ScriptCase{
            "RestoresOfATextAKeepingMachineHoldsApartShowOnce",
            5,
            "A saves t1; pass A; pass E; E edits t1 → t7; pass E; A edits t1 → t10; pass C; A queues t10; "
            "C queues t7; A archives t10; pass A; pass B; B restores archived t10; pass E; "
            "E edits archived t10 → t25; pass C; pass E; C restores archived t10",
            {},
            32,
            {QStringLiteral("t10"), QStringLiteral("t25")},
            true},
        // C keeps t9 in the idea and t11 in its copy, where A's decision put
        // t9. C's decision on the idea hands B's t16 on into the copy, beside
        // A's t24; C's decision on the copy in the same pass goes over both:
        // t24 goes to a copy of its own first, as settling would put it.
        ScriptCase{"AnEditInACopyADecisionForkedInTheSamePassStays",
                   3,
                   "A saves t4; pass A; pass C; A edits t4 → t8; C edits t4 → t9; C queues t9; "
                   "A edits t8 → t11; pass A; pass C; C archives t9; A queues t11; pass A; pass B; "
                   "B edits t11 → t16; C queues t11; C restores t9; A edits t9 → t24",
                   {},
                   8,
                   {QStringLiteral("t16"), QStringLiteral("t24")}},
        // A keeps t3 and B keeps t1 of one idea. B edits A's t3, shown beside
        // its own t1, to t8 and then to t10 while A edits and queues the t1
        // beside its t3: t8 is an idea of its own from the first, so no
        // decision hands it on once t10 replaced it.
        ScriptCase{"AnEditOfATextAnotherMachineKeepsIsAnIdeaOfItsOwn", 2,
                   "A saves t1; pass A; A edits t1 → t3; pass B; B queues t1; A queues t3; pass A; pass B; "
                   "pass A; B edits t3 → t8; pass B; A edits t1 → t9; A queues t9; B edits t8 → t10"},
        // The same, with C's decision handing t10 to a copy of a copy, where
        // the machine that kept t10 apart has no copy of its own.
        ScriptCase{
            "RestoresOfATextAKeepingMachineHoldsApartInAnotherCopyShowOnce",
            5,
            "A saves t1; pass A; pass E; E edits t1 → t7; pass E; A edits t1 → t10; pass C; A queues t10; "
            "pass D; C queues t7; A archives t10; pass A; pass B; D edits t7 → t19; B restores archived t10; "
            "pass D; E archives t7; pass E; E edits archived t10 → t25; pass C; pass E; C restores archived "
            "t10",
            {},
            32,
            {QStringLiteral("t10"), QStringLiteral("t25")},
            true},
        // Two machines queue t9 while a third archives it: settling ends.
        ScriptCase{
            "AQueuedTextArchivedElsewhereSettles", 3,
            "B saves t1; pass B; pass A; A edits t1 → t5; pass C; pass A; C edits t1 → t8; pass C; pass B; "
            "A edits t5 → t9; A queues t9; pass A; B edits t5 → t10; pass B; pass C; B queues t9; "
            "C archives t9; pass A; pass C; pass B"},
        // Scripts of seeds the random check found, told in steps.
        ScriptCase{
            "FourMachinesArchiveTheCopyOfAQueuedText", 4,
            "A saves t1; B saves t2; pass A; C saves t3; C saves t4; pass B; D saves t5; pass B; "
            "C edits t4 → t6; C edits t3 → t7; pass A; A edits t1 → t8; C edits t7 → t9; pass C; pass D; "
            "C archives t6; pass B; D edits t2 → t10; pass B; pass C; D saves t11; pass D; "
            "C edits t2 → t12; B edits t1 → t13; pass D; A saves t14; A edits t2 → t15; pass B; pass D; "
            "B edits t10 → t16; B queues t16; pass C; C archives t10; D archives t10; A saves t17; "
            "pass B; pass C; D saves t18"},
        ScriptCase{
            "AnEditQueuedWhereTheQueuedIdeaWasEditedInACopy", 3,
            "B saves t1; C saves t2; pass B; B queues t1; pass B; pass C; B saves t3; C saves t4; "
            "C edits t1 → t5; pass C; B queues t3; pass C; B archives t1; C saves t6; pass B; "
            "B edits t5 → t7; C edits t5 → t8; A saves t9; B saves t10; C queues t8; A saves t11; "
            "B edits archived t1 → t12; pass A; pass A; pass C; pass B; A edits t3 → t13; C saves t14; "
            "C restores t1; A archives t13"},
        ScriptCase{"ACopyBothMachinesQueuedArchivedAndRestored", 2,
                   "A saves t1; B saves t2; pass A; pass B; A archives t1; pass A; pass A; A queues t2; "
                   "B edits t2 → t3; pass B; pass B; pass A; A queues t3; B queues t3; A saves t4; "
                   "B archives t3; pass B; pass A; B saves t5; B queues t5; pass A; pass B; B queues t2; "
                   "B edits t2 → t6; B saves t7; A restores t3; A edits t3 → t8; pass B; B saves t9; "
                   "B edits t5 → t10"},
        // Settled, the status still told of a conflict.
        ScriptCase{
            "TheStatusOfTwoMachinesThatQueueOneIdeaReturnsToSynced",
            2,
            "B saves t1; pass B; B queues t1; pass B; A saves t2; pass A; A edits t1 → t3; "
            "A edits t3 → t4; A queues t4; pass A; B queues t1; B queues t1; pass A; B edits t1 → t5; "
            "pass B; pass A; A archives t4; A queues t2; A edits archived t4 → t6; pass A; A queues t1; "
            "pass B; pass B; pass A; B restores t4; pass B; A edits archived t4 → t7; A edits t1 → t8; "
            "A archives t1; A edits archived t4 → t9; pass B; A restores t4; A edits archived t1 → t10; "
            "B queues t1; B edits archived t4 → t11; A queues t4; pass A; pass B",
            {},
            8,
            {},
            true},
        ScriptCase{"TheStatusOfThreeMachinesThatQueueCopiesReturnsToSynced",
                   3,
                   "B saves t1; A saves t2; A saves t3; C saves t4; pass B; A edits t2 → t5; pass C; "
                   "B edits t1 → t6; C edits t4 → t7; A edits t5 → t8; pass A; B queues t6; B edits t6 → t9; "
                   "C edits t1 → t10; A queues t1; pass A; pass B; pass A; pass C; pass B; pass B; pass B; "
                   "C queues t6; B queues t10; B edits t10 → t11; B archives t7; C edits t6 → t12; "
                   "A edits t6 → t13; B archives t10; pass C; B edits t6 → t14; C queues t7; C queues t10; "
                   "B edits t6 → t15; C queues t6; pass A",
                   {},
                   8,
                   {},
                   true}),
    [](const testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

// The same seeds as the random check drew them before it was widened, replayed
// whole with the ids they failed under, then under other ids.
TEST(SyncScriptsFromSeeds, SeedsOfTheNarrowGeneratorSettle) {
    const QList<FailedSeed> seeds{
        {142441, "an archived text shown twice"},
        {160664, "a text shown twice"},
        {178022, "an archived text shown twice"},
        {151005, "an edit in a copy lost on every machine"},
        {156622, "settled, the status still tells of a conflict"},
        {163166, "settled, the status still tells of a conflict"},
        {88738, "one machine keeps its text where another keeps its own and delivered that one twice"},
    };
    expectSeedsSettle(seeds, narrowScripts);
}

TEST(SyncScriptsFromSeeds, SeedsOfTheWideGeneratorSettle) {
    const QList<FailedSeed> seeds{
        {3287, "a restore in a copy a decision forked lost the edit beside it"},
        {3691, "an archive of a copy whose text a decision took back showed the text twice"},
        {4574, "a restore beside the copy of a kept text showed it twice"},
        {8595, "a kept text archived in a copy on five machines showed twice"},
        {13807, "a second edit of an archived text brought the first back"},
        {17095, "an edit in an archived copy lost, and the text it replaced shown"},
        {19011, "two machines' decisions handed one text back and forth for ever"},
        {20481, "a text both machines' decisions refused was lost"},
        {26834, "an archived text shown twice under other ids"},
        {26869, "an edit of the other machine's text lost beside an archive of one's own"},
        {38139, "an archive of a text kept in a copy made again showed twice"},
        {42351, "an edit of a text two decisions moved on left that text beside it"},
        {54808, "a text one machine keeps shown twice beside a restore in a copy"},
        {30405, "a restore of a text a machine keeps shown twice"},
        {23824, "an archive of a kept text dropped beside another machine's kept copy of it"},
        {42479, "a follow of an edited-over text kept beside the follow of the edit"},
        {62146, "restores of an archive made on two machines showed the text twice"},
        {112650, "an archive made on two machines and undone on one showed the text twice"},
        {82822, "a restore of a kept text recorded where the other machine's decision refused it"},
        {23413, "an archived text shown twice beside a queued one"},
        {98474, "an edit carried into the idea it was settling in, and lost"},
        {209025, "an edit in a copy lost where two decisions of one pass went over it"},
        {141383, "a restore in a copy shown before the journal held it showed the text twice"},
        {143967, "an archive of a text another machine keeps in a copy made a second copy"},
        {102183, "an archived text shown twice under other ids"},
        {109388, "an archived text shown twice"},
        {123972, "an edit of a text whose copy a machine settled before a decision left that text shown",
         1899457558394334572},
        {123972,
         "an edit of an archived copy settled where another machine's archive came back, its text left"},
        {122341, "an edit of a text two decisions handed on stopped short of where it went"},
        {115214, "an edit of a text handed on and back carried between two ideas until both let it go",
         467009447370374514},
        {186990, "restores of an archive whose two edits went apart showed the text twice"},
        {188339, "restores of a text one machine kept apart showed it twice"},
    };
    expectSeedsSettle(seeds, untypedWideScripts);
}

// Seeds of the generator whose edits may be typed over a pass.
TEST(SyncScriptsFromSeeds, SeedsOfTheTypingGeneratorSettle) {
    const char *const settledEarly =
        "an edit typed over a pass settled before the account's revisions came, a text shown twice";
    const char *const cameBack =
        "the next edit after an edit typed over a pass brought back the text it replaced";
    const char *const shownInPlace =
        "an edit typed over a text shown in place of another idea's replaced the text shown there since";
    const QList<FailedSeed> seeds{
        {230801, settledEarly},
        {231951, settledEarly},
        {235163, settledEarly},
        {235410, settledEarly},
        {237140, settledEarly},
        {237746, settledEarly},
        {246505, settledEarly},
        {247150, settledEarly},
        {241079, settledEarly, 10737566320883659568ULL},
        {242045, settledEarly, 10558501100943142395ULL},
        {243946, settledEarly, 5344315289973855230ULL},
        {232879, cameBack},
        {239989, cameBack},
        {239989, cameBack, 106920002124503970ULL},
        {246353, cameBack},
        {249777, cameBack},
        {280808, shownInPlace},
        {282898, shownInPlace},
        {301150, shownInPlace},
        {333526, shownInPlace, 13281286537071975143ULL},
        {346531, shownInPlace, 12701895213488624789ULL},
        {276511, "a restore of a text a machine keeps archived in a copy of its own showed it twice"},
        {284315, "a restore of a text a machine keeps under a derived copy id showed it twice"},
        {515426, "restores on two machines of a text archived beside a decision showed it twice",
         11428533637693350309ULL},
    };
    expectSeedsSettle(seeds, wideScripts);
}
