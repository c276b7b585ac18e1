// Two machines that share one folder, the way a file-sync tool shares it.
#include "platform/cloud/folder_cloud_account.h"
#include "platform/cloud/sync_folder.h"
#include "sync/settled_revision.h"
#include "support/sync_device.h"
#include "sync_property_check.h"
#include "sync_test_values.h"

#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two devices with their own stores, settings and journals that meet only in one folder. Nothing
// passes between them until sync() is called, so the order of the sync calls in a test decides
// which edits are concurrent.
class FolderSyncTest : public testing::Test {
protected:
    // The folder gets its account before the devices open, so both start with the same account in
    // reach. A failed assert here keeps the test body from running with null devices.
    void SetUp() override {
        ASSERT_TRUE(FolderCloudAccount::setUp(cloudFolder()).has_value());
        a = makeDevice();
        b = makeDevice();
    }

    // Lies below the temporary directory rather than being it, so a test can remove the folder
    // whole or put a second one beside it and still have everything cleaned up at the end.
    QString cloudFolder() const { return shared.filePath(QStringLiteral("Sync/Pebblewright")); }

    // Both devices use the same container name and folder setting, which is what makes them share
    // one zone folder. The setting is supplied through the callback and is in place for the first
    // pass, so no test has to switch folders just to start.
    std::unique_ptr<SyncDevice> makeDevice() {
        auto device = std::make_unique<SyncDevice>(
            QStringLiteral("iCloud.app.pebblewright"), IdeaSyncController::TransportFactory{},
            [this](UserDefaults &defaults) {
                defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), cloudFolder());
            });
        device->open();
        return device;
    }

    // A revision is one file, so this counts the revisions the folder holds. It is zero while the
    // zone folder does not exist. The tests use it to notice revisions recorded needlessly, which
    // the shown ideas would not reveal.
    qsizetype storedRevisions() const {
        return QDir(cloudFolder() + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas"))
            .entryList(QDir::Files)
            .size();
    }

    // Keeps the order of the ideas, which can depend on ids drawn at random; callers that compare
    // several texts sort the result first.
    static QStringList texts(const QList<SharedIdea> &ideas) {
        QStringList result;
        for (const SharedIdea &idea : ideas) {
            result.append(idea.text);
        }
        return result;
    }

    // Declared before the devices so that it is destroyed after them: the folder is still there
    // while they shut down.
    QTemporaryDir shared;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

} // namespace

TEST_F(FolderSyncTest, AnIdeaSavedOnOneMachineReachesTheOther) {
    const QUuid id = a->save(QStringLiteral("written on a"));
    a->sync();
    b->sync();
    ASSERT_EQ(b->ideas().size(), 1);
    EXPECT_EQ(b->ideas()[0].id, id);
    EXPECT_EQ(b->ideas()[0].text, QStringLiteral("written on a"));
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    EXPECT_EQ(b->controller().statusMessage(), QStringLiteral("已同步"));

    // The revision is one file in the container's zone folder.
    const QDir zone(cloudFolder() + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas"));
    EXPECT_EQ(zone.entryList(QDir::Files).size(), 1);
}

TEST_F(FolderSyncTest, ConcurrentEditsKeepBothTextsOnBothMachines) {
    const QUuid id = a->save(QStringLiteral("original"));
    a->sync();
    b->sync();
    // Both edits start from the same synced text and no pass comes between them, so neither
    // machine knows of the other's.
    ASSERT_TRUE(a->store().updateText(id, QStringLiteral("edited on a")));
    ASSERT_TRUE(b->store().updateText(id, QStringLiteral("edited on b")));
    const QUuid onlyOnB = b->save(QStringLiteral("another idea on b"));
    // The first pass uploads a's edit, the second lets b see both edits and upload its own, and
    // the third brings b's revisions back to a. With one pass fewer, a would not have seen b's
    // edit.
    a->sync();
    b->sync();
    a->sync();

    EXPECT_EQ(a->ideas(), b->ideas());
    QStringList both = texts(a->ideas());
    both.sort();
    EXPECT_EQ(both, (QStringList{"another idea on b", "edited on a", "edited on b"}));
    QSet<QUuid> ids;
    for (const SharedIdea &idea : a->ideas()) {
        ids.insert(idea.id);
    }
    // One of the two edits keeps the original id and the other gets a new one; together with b's
    // own idea that makes three. Which edit keeps the id is left open, as it depends on the ids.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.contains(id) && ids.contains(onlyOnB));

    // Further passes change nothing and delete nothing.
    const QList<SharedIdea> settled = a->ideas();
    a->sync();
    b->sync();
    EXPECT_EQ(a->ideas(), settled);
    EXPECT_EQ(b->ideas(), settled);
    EXPECT_EQ(a->store().captures().size(), 3);
}

TEST_F(FolderSyncTest, AnotherAccountInTheFolderPausesSync) {
    a->save(QStringLiteral("idea"));
    a->sync();
    ASSERT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));

    // The folder is set up anew elsewhere: another account file arrives.
    QFile::remove(cloudFolder() + QStringLiteral("/account.json"));
    ASSERT_TRUE(FolderCloudAccount::setUp(cloudFolder()).has_value());
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
    EXPECT_FALSE(a->controller().isEnabled());
    // Pausing leaves the local idea in place.
    EXPECT_EQ(a->ideas().size(), 1);
}

namespace {

// A file that cannot be opened reads as empty, the same as an empty file. Callers therefore assert
// on the parsed journal or on the number of kept files as well.
QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The journals a join kept aside, beside the journal.
QStringList keptJournals(SyncDevice &device) {
    return QFileInfo(device.journalPath())
        .dir()
        .entryList({QStringLiteral("journal-before-joining-*.json")}, QDir::Files);
}

} // namespace

namespace {

// How b's journal comes to belong to an account the folder no longer has.
struct StrandedAccount {
    const char *name;
    // Runs once both machines have synced the same idea, and must leave the folder with an account
    // other than the one in b's journal. A failed ASSERT inside it leaves only the function
    // itself, not the test that called it.
    std::function<void(const QString &cloudFolder, SyncDevice &b)> strand;
};

class FolderSyncJoinTest : public FolderSyncTest, public testing::WithParamInterface<StrandedAccount> {};

// GoogleTest finds this by the argument's type and prints the name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const StrandedAccount &route, std::ostream *out) {
    *out << route.name;
}

} // namespace

TEST_P(FolderSyncJoinTest, AMachineOnAnotherAccountJoinsTheFoldersOneAndKeepsEveryIdea) {
    // This local hides the fixture's temporary directory of the same name; cloudFolder() is a
    // member of the fixture and still uses the directory.
    const QUuid shared = a->save(QStringLiteral("on both"));
    a->sync();
    b->sync();
    ASSERT_EQ(b->ideas().size(), 1);
    GetParam().strand(cloudFolder(), *b);
    // a moved to the folder's account first and recorded its ideas there anew.
    a->sync();
    // Joining follows a pass that found the other account. It moves a to the folder's account on
    // request, and the next pass does the actual exchange.
    ASSERT_TRUE(a->controller().joinCurrentAccount());
    a->sync();
    ASSERT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    // a edits the idea both had: b's older text must not come back beside it.
    ASSERT_TRUE(a->store().updateText(shared, QStringLiteral("edited on a")));
    a->sync();

    // Meanwhile b saves; its next pass finds another account.
    const QUuid onlyOnB = b->save(QStringLiteral("only on b"));
    b->sync();
    EXPECT_EQ(b->controller().statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
    EXPECT_EQ(b->controller().accountProblem(), FolderAccountProblem::anotherAccount);
    EXPECT_FALSE(b->controller().isEnabled());
    // Read after the pausing pass and before the join, since the join sets the journal aside. The
    // kept file must match these bytes exactly.
    const QByteArray oldJournal = contentOf(b->journalPath());

    ASSERT_TRUE(b->controller().joinCurrentAccount());
    // The join alone switches sync on and clears the problem, before another pass has run.
    EXPECT_TRUE(b->controller().isEnabled());
    EXPECT_EQ(b->controller().accountProblem(), FolderAccountProblem::none);
    const QStringList kept = keptJournals(*b);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contentOf(QFileInfo(b->journalPath()).dir().filePath(kept.first())), oldJournal);
    // b fetches what a recorded and uploads its own idea, a fetches that, and a last pass of b
    // shows that nothing is left to exchange.
    b->sync();
    a->sync();
    b->sync();

    EXPECT_EQ(b->controller().statusMessage(), QStringLiteral("已同步"));
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    // Nothing lost, and the idea the folder held already shows once.
    EXPECT_EQ(a->ideas(), b->ideas());
    QStringList both = texts(b->ideas());
    both.sort();
    EXPECT_EQ(both, (QStringList{"edited on a", "only on b"}));
    QSet<QUuid> ids;
    for (const SharedIdea &idea : b->ideas()) {
        ids.insert(idea.id);
    }
    // Comparing the ids as a set also rules out a second copy of the shared idea under a new id,
    // which the texts alone would not tell from a rename.
    EXPECT_EQ(ids, (QSet<QUuid>{shared, onlyOnB}));
    // b recorded its new idea alone: the one its store showed as the folder
    // held it needed nothing, though a has edited it since.
    EXPECT_EQ(storedRevisions(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, FolderSyncJoinTest,
    testing::Values(
        StrandedAccount{"TheAccountFileDeletedThenSetUpAgain",
                        [](const QString &cloudFolder, SyncDevice &b) {
                            ASSERT_TRUE(QFile::remove(cloudFolder + QStringLiteral("/account.json")));
                            // Run while the folder has no account at all: b reports noAccount, a
                            // problem that may pass. Only the set-up below turns it into another
                            // account.
                            b.sync();
                            EXPECT_EQ(b.controller().statusMessage(),
                                      QStringLiteral("暂时无法同步，本地想法已保留"));
                            EXPECT_EQ(b.controller().accountProblem(), FolderAccountProblem::noAccount);
                            // What switching sync on does to a folder without an account.
                            ASSERT_TRUE(FolderCloudAccount::setUp(cloudFolder).has_value());
                        }},
        StrandedAccount{"TheFileSyncToolSettledOnAnotherMachinesAccount",
                        [](const QString &cloudFolder, SyncDevice &) {
                            // Another machine set the folder up on its own before the
                            // tool carried this one's account file; the tool kept its.
                            const QString elsewhere = cloudFolder + QStringLiteral("-elsewhere");
                            // The set-up in a sibling folder draws an account of its own, and just
                            // its account file is then copied over. In this route b never passes
                            // while the account is missing.
                            ASSERT_TRUE(FolderCloudAccount::setUp(elsewhere).has_value());
                            // QFile::copy does not overwrite, so the old file has to be removed
                            // first.
                            ASSERT_TRUE(QFile::remove(cloudFolder + QStringLiteral("/account.json")));
                            ASSERT_TRUE(QFile::copy(elsewhere + QStringLiteral("/account.json"),
                                                    cloudFolder + QStringLiteral("/account.json")));
                        }}),
    [](const testing::TestParamInfo<StrandedAccount> &info) { return std::string(info.param.name); });

namespace {

class FolderSyncSetUpAgainTest : public FolderSyncTest, public testing::WithParamInterface<bool> {};

} // namespace

TEST_P(FolderSyncSetUpAgainTest, TheMachineThatSetsTheFolderUpAgainJoinsItsAccountAtOnce) {
    // With a restart the controller that saw sync switched off and on is gone. The join must still
    // happen by itself, so the knowledge of who set the folder up has to outlive the running
    // application.
    const bool restarted = GetParam();
    const QUuid shared = a->save(QStringLiteral("on both"));
    a->sync();
    b->sync();
    ASSERT_EQ(b->controller().statusMessage(), QStringLiteral("已同步"));
    // The journal as it was under the old account, to check later that the kept copy lost none of
    // it.
    const auto oldJournal = IdeaSyncJournal::fromJsonBytes(contentOf(a->journalPath()));
    ASSERT_TRUE(oldJournal.has_value());

    // The folder loses its account file; a switches sync off and on, which sets
    // the folder up again, as the status menu's switch does.
    ASSERT_TRUE(QFile::remove(cloudFolder() + QStringLiteral("/account.json")));
    a->controller().setEnabled(false);
    // Set up through SyncFolder with a's own settings, as a user's switch would. That is the
    // difference from calling FolderCloudAccount::setUp directly: the account then counts as a's
    // own choice, and its next pass joins without joinCurrentAccount() instead of pausing.
    SyncFolder folder(a->defaults());
    ASSERT_TRUE(folder.setUp().has_value());
    a->controller().setEnabled(true);
    if (restarted) {
        a->open();
    }
    const QUuid afterwards = a->save(QStringLiteral("saved after setting it up"));
    a->sync();

    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    EXPECT_TRUE(a->controller().isEnabled());
    EXPECT_EQ(a->controller().accountProblem(), FolderAccountProblem::none);
    // The old journal is kept, with the new idea its last pass recorded in it.
    const QStringList kept = keptJournals(*a);
    // One kept journal means one join: a restart in between must not lead to a second one.
    ASSERT_EQ(kept.size(), 1);
    const auto keptJournal =
        IdeaSyncJournal::fromJsonBytes(contentOf(QFileInfo(a->journalPath()).dir().filePath(kept.first())));
    ASSERT_TRUE(keptJournal.has_value());
    for (const IdeaRevision &revision : oldJournal->revisions()) {
        EXPECT_TRUE(keptJournal->revisions().contains(revision));
    }
    // The difference of one is the idea saved after the set-up. It was recorded under the old
    // account's journal before that journal was put aside, so the copy is complete up to the join.
    EXPECT_EQ(keptJournal->revisions().size(), oldJournal->revisions().size() + 1);
    // Recorded in the account again: the new idea alone, not the one it holds as shown here.
    EXPECT_EQ(storedRevisions(), 2);
    // A second pass must not find the account changed again, which would happen if the join had
    // not bound the new journal to it.
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));

    // The other machine did not set it up: it pauses, and joins on request.
    b->sync();
    EXPECT_EQ(b->controller().accountProblem(), FolderAccountProblem::anotherAccount);
    ASSERT_TRUE(b->controller().joinCurrentAccount());
    b->sync();
    a->sync();
    EXPECT_EQ(b->controller().statusMessage(), QStringLiteral("已同步"));
    EXPECT_EQ(a->ideas(), b->ideas());
    QStringList both = texts(b->ideas());
    both.sort();
    EXPECT_EQ(both, (QStringList{"on both", "saved after setting it up"}));
    QSet<QUuid> ids;
    for (const SharedIdea &idea : b->ideas()) {
        ids.insert(idea.id);
    }
    // Both ideas keep the ids they were saved under, although each machine has moved to another
    // account on the way.
    EXPECT_EQ(ids, (QSet<QUuid>{shared, afterwards}));
}

INSTANTIATE_TEST_SUITE_P(Runs, FolderSyncSetUpAgainTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "RestartedBeforeItsNextPass" : "InTheSameRun");
                         });

TEST_F(FolderSyncTest, AnotherFolderChosenInTheSettingsIsUsedFromTheNextPass) {
    a->save(QStringLiteral("idea"));
    a->sync();
    // The shared folder moved: the same account, somewhere else.
    const QString moved = shared.filePath(QStringLiteral("Moved/Pebblewright"));
    // QFile::copy does not create missing directories, so the target folder is made first.
    ASSERT_TRUE(QDir().mkpath(moved));
    // The account file carries the account's identity. With a copy of it the new folder counts as
    // the same account, so the move does not pause sync.
    ASSERT_TRUE(QFile::copy(cloudFolder() + QStringLiteral("/account.json"),
                            moved + QStringLiteral("/account.json")));
    // Changed in the settings of a running device, without opening it again: the pass itself has
    // to look up the folder.
    a->defaults().setValue(QString::fromLatin1(FolderCloudAccount::folderKey), moved);
    a->save(QStringLiteral("after the move"));
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    // Every revision is uploaded again into the new folder.
    EXPECT_EQ(
        QDir(moved + QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas")).entryList(QDir::Files).size(),
        2);

    // A folder of another account pauses sync.
    const QString foreign = shared.filePath(QStringLiteral("Foreign"));
    // A folder set up on its own has a new account, so pointing the setting there is a change of
    // account and not a move.
    ASSERT_TRUE(FolderCloudAccount::setUp(foreign).has_value());
    a->defaults().setValue(QString::fromLatin1(FolderCloudAccount::folderKey), foreign);
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
}

TEST_F(FolderSyncTest, AMissingFolderIsNoAccount) {
    a->save(QStringLiteral("kept locally"));
    // A shared folder can be gone for a while, for instance when its drive is not connected. This
    // counts as a problem that may pass: sync stays switched on, unlike after a change of account.
    ASSERT_TRUE(QDir(cloudFolder()).removeRecursively());
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("暂时无法同步，本地想法已保留"));
    EXPECT_TRUE(a->controller().isEnabled());
    EXPECT_EQ(texts(a->ideas()), QStringList{"kept locally"});
    // The pass must not make the folder again, since that would start a second, empty folder in a
    // place where the real one may reappear.
    EXPECT_FALSE(QFileInfo::exists(cloudFolder()));
}

namespace {

// A script on two machines, run under several seeds so that either machine's
// revision ids come first; after settling, every point of the sync check holds
// and the script's own expectation too.
struct NamedScript {
    const char *name;
    // Performs the script's steps, with machines numbered from zero. It may leave changes that
    // have not been passed on; the test settles the scenario afterwards.
    std::function<void(SyncScenario &)> run;
    // What both machines show once settled, as (text, archived) under the id of
    // the idea the script saved first, and beside it.
    QString underTheIdea;
    // Sorted by text, with " (archived)" added where it applies. Compared only when underTheIdea
    // is given, and then on the first two machines.
    QStringList beside;
    // This and the members below have defaults, so a script may end after beside. A script that
    // gives no expectation relies on settleAndCheck() alone, as those do in which machines keep
    // different texts.
    int machines = 2;
    // When given: what every machine shows, ids aside.
    QStringList everything = {};
    // When given: what each machine shows, ids aside (machines that keep
    // different texts show them apart).
    QList<QStringList> eachShows = {};
};

void PrintTo(const NamedScript &script, std::ostream *out) {
    *out << script.name;
}

class FolderSyncScriptTest : public testing::TestWithParam<NamedScript> {};

// Sorted because the order of the shown ideas may depend on ids, which differ from seed to seed.
// Archived ideas are included and come after an unarchived one of the same text.
QList<std::pair<QString, bool>> shownBeside(SyncDevice &device, const QUuid &idea) {
    QList<std::pair<QString, bool>> result;
    for (const SharedIdea &shown : device.ideas()) {
        if (shown.id != idea) {
            result.append({shown.text, shown.archived});
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Empty when the device does not show the id, so a lost idea fails a comparison with an expected
// text instead of stopping the test.
QString textOf(SyncDevice &device, const QUuid &id) {
    for (const SharedIdea &shown : device.ideas()) {
        if (shown.id == id) {
            return shown.text + (shown.archived ? QStringLiteral(" (archived)") : QString());
        }
    }
    return {};
}

// The scenario the copy of a refused edit came from: T queued on B, A edits
// T -> T2, B refuses it and archives T.
void refusedEditThenArchive(SyncScenario &s) {
    const QUuid id = s.save(0, QStringLiteral("T"));
    s.pass(0);
    s.pass(1);
    // B's hand-over is uploaded and read by A before A edits, so the edit is made in knowledge of
    // it. B still keeps T for the idea, and T2 ends up in a copy.
    s.queue(1, id);
    s.pass(1);
    s.pass(0);
    s.edit(0, id, QStringLiteral("T2"));
    s.pass(0);
    s.pass(1);
    s.archive(1, id);
    // Settled here because the callers go on by looking up T2 by its text, which needs the copy to
    // be in place on both machines.
    ASSERT_TRUE(s.settleAndCheck().isEmpty());
}

// A keeps t3 and B keeps t7 of one idea, each showing the other's text beside its
// own; then B archives the t3 beside its t7. Answers the idea's id.
QUuid keepOwnTextsThenArchiveTheOneBeside(SyncScenario &s) {
    const QUuid id = s.save(1, QStringLiteral("t3"));
    s.pass(1);
    s.pass(0);
    // Machine 0 hands over t3 while machine 1 changes the same idea to t7 and hands that over. No
    // pass lies between, so each is committed to its own text and neither can give way.
    s.queue(0, id);
    s.edit(1, id, QStringLiteral("t7"));
    s.queue(1, id);
    // Two rounds: the first pass uploads t3, the second reads it and uploads t7, and the last two
    // let each machine see what the other made of it.
    for (const int machine : {0, 1, 0, 1}) {
        s.pass(machine);
    }
    // Looked up by text, as t3 stands beside t7 under an id of its own on this machine. No pass
    // follows, so the caller chooses what the archive meets on its way out.
    s.archive(1, s.idOf(1, QStringLiteral("t3")));
    return id;
}

} // namespace

TEST_P(FolderSyncScriptTest, SettlesAlikeInEitherRevisionOrder) {
    // The seed fixes the ids a scenario draws, so a failing seed can be run again. Conflicts are
    // partly settled by the order of ids; six seeds give different orders a chance to occur.
    for (quint64 seed = 1; seed <= 6; ++seed) {
        SyncScenario scenario(seed, GetParam().machines);
        GetParam().run(scenario);
        // Runs passes until the machines have settled and lists what does not hold, an empty list
        // meaning that all points passed. The script's steps are printed with the problems so that
        // a failure can be replayed.
        const QStringList problems = scenario.settleAndCheck();
        EXPECT_TRUE(problems.isEmpty()) << "seed " << seed << "\n"
                                        << qPrintable(scenario.script().join(QLatin1Char('\n'))) << "\n--\n"
                                        << qPrintable(problems.join(QLatin1Char('\n')));
        // The expectations below refer to this idea, so a script that wants them must save the
        // idea in question first.
        const QUuid idea = scenario.firstSaved();
        // Two machines that keep different texts each keep their own: the check
        // alone says what must hold.
        for (int machine = 0; machine < 2 && !GetParam().underTheIdea.isEmpty(); ++machine) {
            EXPECT_EQ(textOf(scenario.machine(machine), idea), GetParam().underTheIdea) << "seed " << seed;
            QStringList beside;
            for (const auto &[text, archived] : shownBeside(scenario.machine(machine), idea)) {
                beside.append(text + (archived ? QStringLiteral(" (archived)") : QString()));
            }
            EXPECT_EQ(beside, GetParam().beside) << "seed " << seed << " machine " << machine;
        }
        for (int machine = 0; machine < scenario.machineCount(); ++machine) {
            QStringList all;
            for (const SharedIdea &shown : scenario.machine(machine).ideas()) {
                all.append(shown.text + (shown.archived ? QStringLiteral(" (archived)") : QString()));
            }
            all.sort();
            // Compared as whole lists, so a lost text, an extra copy and a wrong archived state
            // are all noticed. The ids are left out because they may differ by seed.
            if (!GetParam().everything.isEmpty()) {
                EXPECT_EQ(all, GetParam().everything) << "seed " << seed << " machine " << machine;
            }
            // The list may be shorter than the number of machines; those without an entry are not
            // compared.
            if (machine < GetParam().eachShows.size()) {
                EXPECT_EQ(all, GetParam().eachShows.at(machine)) << "seed " << seed << " machine " << machine;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FolderSyncScriptTest,
    testing::Values(
        NamedScript{"AnEditMeetsAnIdeaQueuedElsewhere",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.pass(1);
                        // No pass lies between this hand-over and the edit, so they are
                        // concurrent. The handed-over text keeps the idea's id, and t5 shows
                        // beside it instead of replacing it.
                        s.queue(1, id);
                        s.edit(0, id, QStringLiteral("t5"));
                    },
                    QStringLiteral("t1"),
                    {QStringLiteral("t5")}},
        NamedScript{"AnIdeaQueuedHereMeetsAnEditElsewhere",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        // Handed over before the first pass, so machine 1 knows of it when it
                        // edits. The outcome is the same as for concurrent changes: t1 stays and
                        // t4 goes beside it.
                        s.queue(0, id);
                        s.pass(0);
                        s.pass(1);
                        s.edit(1, id, QStringLiteral("t4"));
                    },
                    QStringLiteral("t1"),
                    {QStringLiteral("t4")}},
        NamedScript{"AnArchivedIdeaEditedOnBothMachines",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.edit(0, id, QStringLiteral("t3"));
                        s.pass(0);
                        s.pass(1);
                        s.archive(0, id);
                        s.pass(0);
                        // Machine 1 has not read the archive, so its t5 is an edit of an open
                        // idea, while machine 0 edits the archived one. Both texts stay, each with
                        // the archived state it had where it was written. Which one keeps the id
                        // is not expected either way.
                        s.edit(1, id, QStringLiteral("t5"));
                        s.edit(0, id, QStringLiteral("t6"));
                        s.pass(1);
                    },
                    {},
                    {},
                    2,
                    {QStringLiteral("t5"), QStringLiteral("t6 (archived)")}},
        NamedScript{"ADateMovedMeetsAnEdit",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.pass(1);
                        // Passes the text the idea already has, so this changes the route and not
                        // the wording. Such a change does not compete with an edit: t4 takes over
                        // the idea and no copy of t1 is left.
                        s.machine(0).store().updateRoute(id, std::nullopt, QStringLiteral("t1"));
                        s.edit(1, id, QStringLiteral("t4"));
                        s.pass(0);
                        s.pass(1);
                    },
                    QStringLiteral("t4"),
                    {}},
        NamedScript{"AnArchiveUndoneMeetsAnEdit",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.pass(1);
                        s.archive(0, id);
                        s.pass(0);
                        // The archive is in the folder already, but its undoing waits for the
                        // settling passes. As the two cancel each other out, machine 1's edit must
                        // win without an archived t1 beside it.
                        s.restore(0, id);
                        s.edit(1, id, QStringLiteral("t4"));
                    },
                    QStringLiteral("t4"),
                    {}},
        NamedScript{"TwoMachinesHandDifferentTextsOfOneIdeaToCodex",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.pass(1);
                        // Each machine edits and hands over its own text before hearing of the
                        // other. Neither t2 nor t3 can be withdrawn, so the machines may keep
                        // different texts under one id, and the script names no expectation.
                        s.edit(0, id, QStringLiteral("t2"));
                        s.queue(0, id);
                        s.edit(1, id, QStringLiteral("t3"));
                        s.queue(1, id);
                        s.pass(0);
                        s.pass(1);
                    },
                    {},
                    {}},
        NamedScript{"AnArchivedQueuedIdeaMeetsAnEditQueuedElsewhere",
                    [](SyncScenario &s) {
                        // Saved first and then left alone, so the first saved idea is not the one
                        // the rest of the script works on.
                        s.save(0, QStringLiteral("t1"));
                        const QUuid id = s.save(1, QStringLiteral("t2"));
                        s.pass(1);
                        s.pass(0);
                        s.queue(1, id);
                        s.edit(0, id, QStringLiteral("t4"));
                        s.pass(0);
                        s.archive(1, id);
                        // Machine 0 hands over t4 without having read that machine 1 handed over
                        // t2 and archived it. Its own edit, though, is in the folder already.
                        s.queue(0, id);
                        s.pass(1);
                    },
                    {},
                    {}},
        NamedScript{"TwoMachinesThatKeepOneTextStopAnsweringEachOther",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.pass(1);
                        s.edit(1, id, QStringLiteral("t3"));
                        s.archive(0, id);
                        s.queue(1, id);
                        s.pass(1);
                        s.pass(0);
                        // Looked up by text, since t3 may stand under another id here. After this
                        // both machines have handed over t3, and settling has to come to an end
                        // rather than have each answer the other's revision with a new one.
                        s.queue(0, s.idOf(0, QStringLiteral("t3")));
                    },
                    {},
                    {}},
        NamedScript{"ThreeMachinesThatKeepOneTextStopAnsweringEachOther",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(2, QStringLiteral("t3"));
                        s.edit(2, id, QStringLiteral("t4"));
                        s.pass(2);
                        s.pass(1);
                        s.edit(2, id, QStringLiteral("t5"));
                        s.pass(2);
                        // Machine 1 has read t4 but not t5, so t4 is what it hands over, while
                        // machine 2 has moved on to t5 and then t6.
                        s.queue(1, id);
                        s.edit(2, id, QStringLiteral("t6"));
                        s.pass(1);
                        s.pass(2);
                        // Machine 2 now hands over the t4 that machine 1 holds on to, so two
                        // machines keep one text while the third has seen none of it before
                        // settling.
                        s.queue(2, s.idOf(2, QStringLiteral("t4")));
                    },
                    {},
                    {},
                    3},
        NamedScript{"AnEditFollowsItsTextIntoTheCopyADecisionMade",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(2, QStringLiteral("t1"));
                        s.pass(2);
                        s.edit(2, id, QStringLiteral("t5"));
                        s.pass(1);
                        s.queue(1, id);
                        s.pass(2);
                        // Written over t5, which is in the folder by now. Since t1 is handed over
                        // and keeps the id, t5 belongs in a copy; the edit must follow it there,
                        // leaving t1 and t9 and no t5.
                        s.edit(2, id, QStringLiteral("t9"));
                    },
                    QStringLiteral("t1"),
                    {QStringLiteral("t9")},
                    3},
        NamedScript{"ArchivesOfOneTextOnTwoMachinesLandOnOneIdea",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(2, QStringLiteral("t2"));
                        s.pass(2);
                        s.pass(1);
                        s.pass(0);
                        s.edit(0, id, QStringLiteral("t6"));
                        s.pass(0);
                        s.edit(1, id, QStringLiteral("t9"));
                        s.pass(1);
                        // Machine 1 has read t6 and archives it beside its own t9. Machine 0 has
                        // not read t9 and archives t6 under the original id. The two archives
                        // concern one text, so it must show once as archived, not once for each
                        // id.
                        s.archive(1, s.idOf(1, QStringLiteral("t6")));
                        s.archive(0, s.idOf(0, QStringLiteral("t6")));
                    },
                    {},
                    {},
                    3,
                    {QStringLiteral("t6 (archived)"), QStringLiteral("t9")}},
        NamedScript{"AnArchiveMadeBeforeADecisionLandsOnTheCopy",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.queue(0, id);
                        s.pass(0);
                        s.pass(1);
                        s.edit(1, id, QStringLiteral("t3"));
                        s.pass(1);
                        s.pass(0);
                        // Machine 1 has not passed since machine 0 decided for t1, so the id still
                        // shows t3 here. The archive is meant for t3 and must follow it to the
                        // copy, leaving the handed-over t1 open.
                        s.archive(1, id);
                        s.pass(1);
                    },
                    QStringLiteral("t1"),
                    {QStringLiteral("t3 (archived)")}},
        NamedScript{"AnEditArchivedBeforeTheDecisionLandsOnTheCopy",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t2"));
                        s.pass(0);
                        s.pass(1);
                        s.queue(1, id);
                        s.pass(1);
                        s.edit(0, id, QStringLiteral("t5"));
                        s.pass(0);
                        s.pass(1);
                        // Machine 1 has already decided for t2, but machine 0 has not read that
                        // and still sees t5 under the id. Its archive therefore belongs to t5 and
                        // must land on the copy.
                        s.archive(0, id);
                    },
                    QStringLiteral("t2"),
                    {QStringLiteral("t5 (archived)")}},
        NamedScript{"AnEditOverATextSettledAwayFollowsItsCopy",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t3"));
                        s.pass(0);
                        s.pass(1);
                        s.edit(0, id, QStringLiteral("t4"));
                        s.pass(0);
                        s.archive(1, id);
                        s.pass(1);
                        // Machine 0 replaces t4 without knowing that machine 1 archived t3 in the
                        // meantime. The edit continues t4 wherever that ended up, so the result is
                        // the archived t3 and an open t5, with no t4 left over.
                        s.edit(0, id, QStringLiteral("t5"));
                        s.pass(0);
                    },
                    {},
                    {},
                    2,
                    {QStringLiteral("t3 (archived)"), QStringLiteral("t5")}},
        NamedScript{"TwoMachinesKeepTheirOwnTextsThroughAnArchiveAndARestore",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t1"));
                        s.pass(1);
                        s.pass(0);
                        s.edit(1, id, QStringLiteral("t2"));
                        s.queue(1, id);
                        // Machine 0 hands over and archives t1 while machine 1 hands over t2, so
                        // each keeps its own text. After the restore both texts must be open on
                        // both machines: neither the archive nor its undoing may spill over to t2.
                        s.queue(0, id);
                        s.archive(0, id);
                        s.pass(1);
                        s.pass(0);
                        s.restore(0, id);
                    },
                    {},
                    {},
                    2,
                    {QStringLiteral("t1"), QStringLiteral("t2")}},
        // Each machine keeps its own text and shows the other's beside; one
        // archives the text beside it, then restores it.
        NamedScript{"AMachineArchivesTheOtherMachinesTextShownBesideItsOwn",
                    [](SyncScenario &s) {
                        keepOwnTextsThenArchiveTheOneBeside(s);
                        // Met in the same pass by a change from the other machine.
                        s.save(0, QStringLiteral("t9"));
                        s.pass(0);
                        s.pass(1);
                        s.pass(0);
                    },
                    {},
                    {},
                    2,
                    {},
                    {{QStringLiteral("t3 (archived)"), QStringLiteral("t7"), QStringLiteral("t9")},
                     {QStringLiteral("t3 (archived)"), QStringLiteral("t7"), QStringLiteral("t9")}}},
        NamedScript{
            "AMachineArchivesAndRestoresTheOtherMachinesTextShownBesideItsOwn",
            [](SyncScenario &s) {
                keepOwnTextsThenArchiveTheOneBeside(s);
                // The archive goes out and is read by machine 0 before it is undone, so the
                // restore has to travel as a change of its own.
                s.pass(1);
                s.pass(0);
                s.restore(1, s.idOf(1, QStringLiteral("t3")));
            },
            {},
            {},
            2,
            {},
            {{QStringLiteral("t3"), QStringLiteral("t7")}, {QStringLiteral("t3"), QStringLiteral("t7")}}},
        NamedScript{"AMachineEditsAndArchivesTheOtherMachinesTextShownBesideItsOwn",
                    [](SyncScenario &s) {
                        keepOwnTextsThenArchiveTheOneBeside(s);
                        // The id is taken once, while the idea still shows t3. After the edit
                        // below a search for t3 could find nothing or a different idea.
                        const QUuid beside = s.idOf(1, QStringLiteral("t3"));
                        s.restore(1, beside);
                        // t3 is machine 0's own text, so editing it here must not take it away
                        // there. The edited text becomes an idea of its own, and the archive that
                        // follows applies to t8 and leaves t3 open.
                        s.edit(1, beside, QStringLiteral("t8"));
                        s.archive(1, beside);
                        s.pass(1);
                        s.pass(0);
                    },
                    {},
                    {},
                    2,
                    {},
                    {{QStringLiteral("t3"), QStringLiteral("t7"), QStringLiteral("t8 (archived)")},
                     {QStringLiteral("t3"), QStringLiteral("t7"), QStringLiteral("t8 (archived)")}}},
        NamedScript{"AnEditFollowsItsTextIntoTheIdeaADecisionHandedIt",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.archive(0, id);
                        s.pass(0);
                        s.pass(1);
                        // Machine 1 edits the archived t1, while machine 0 restores t1 and hands
                        // it over. Neither has seen the other's step.
                        s.edit(1, id, QStringLiteral("t4"));
                        s.restore(0, id);
                        s.queue(0, id);
                        s.pass(1);
                        s.pass(0);
                        // Machine 0 has since decided for t1, but machine 1 has not read that, so
                        // the id still shows t4 here. The restore must reach t4 in its new place,
                        // which is why t4 is expected without the archived mark.
                        s.restore(1, id);
                    },
                    QStringLiteral("t1"),
                    {QStringLiteral("t4")}},
        NamedScript{"TwoMachinesThatKeepTheirOwnTextsEditTheCopiesBesideThem",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.pass(1);
                        s.edit(1, id, QStringLiteral("t5"));
                        s.edit(0, id, QStringLiteral("t6"));
                        s.pass(1);
                        s.pass(0);
                        s.queue(1, id);
                        s.queue(0, id);
                        s.pass(1);
                        s.pass(0);
                        s.pass(1);
                        // By now each machine has handed over its own text and shows the other's
                        // beside it. Machine 1 hands over the copy too, so t6 is handed over on
                        // both machines.
                        s.queue(1, s.idOf(1, QStringLiteral("t6")));
                        s.pass(1);
                        s.pass(0);
                        // The copy edited here is the text machine 1 keeps for the idea, so the
                        // edit meets a text its owner cannot give up.
                        s.edit(0, s.idOf(0, QStringLiteral("t5")), QStringLiteral("t9"));
                    },
                    {},
                    {}},
        NamedScript{"OneTextHandedToCodexUnderTheIdeaAndUnderItsCopy",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t3"));
                        s.pass(1);
                        s.pass(0);
                        s.edit(0, id, QStringLiteral("t6"));
                        s.edit(1, id, QStringLiteral("t7"));
                        s.pass(0);
                        s.queue(0, id);
                        s.pass(1);
                        // Machine 0 handed over t6 under the idea's own id; here t6 is found by
                        // its text, under whichever id it has beside t7. The same text can thus be
                        // handed over under two ids.
                        s.queue(1, s.idOf(1, QStringLiteral("t6")));
                    },
                    {},
                    {},
                    2},
        NamedScript{"OneTextHandedToCodexUnderTheIdeaAndUnderTheCopyAnArchiveMade",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t3"));
                        s.pass(0);
                        s.pass(1);
                        s.edit(0, id, QStringLiteral("t7"));
                        s.queue(0, id);
                        s.pass(0);
                        s.archive(1, id);
                        s.pass(1);
                        // As above, except that machine 1 wrote no text of its own: it archived t3
                        // while t7 was on its way, and t7 is what it then hands over.
                        s.queue(1, s.idOf(1, QStringLiteral("t7")));
                    },
                    {},
                    {},
                    2},
        NamedScript{"ThreeMachinesHandThreeTextsOfOneIdeaToCodex",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t2"));
                        s.queue(1, id);
                        s.pass(1);
                        s.pass(2);
                        s.pass(0);
                        s.edit(0, id, QStringLiteral("t6"));
                        s.edit(0, id, QStringLiteral("t7"));
                        // Machine 3 joins in here and has read t2 alone, since machine 0's edits
                        // are not uploaded until the next pass.
                        s.pass(3);
                        s.pass(0);
                        s.queue(0, id);
                        s.edit(3, id, QStringLiteral("t11"));
                        s.queue(3, id);
                        s.pass(1);
                        // Machines 1, 0 and 3 have now handed over t2, t7 and t11. The two
                        // archives come on top, each for the text its machine shows under the id
                        // at this moment.
                        s.archive(0, id);
                        s.archive(2, id);
                    },
                    {},
                    {},
                    4},
        NamedScript{"ACopyOfAnArchivedStateRestoredWhileTheArchiveIsUndone",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(0, QStringLiteral("t1"));
                        s.pass(0);
                        s.archive(0, id);
                        s.pass(1);
                        s.pass(0);
                        s.edit(1, id, QStringLiteral("t10"));
                        s.restore(0, id);
                        // Machine 1 reads the archive while the restore on machine 0 has not gone
                        // out. What it restores next is thus a state that machine 0 has already
                        // left, and the two restores must not add up to a second t1.
                        s.pass(1);
                        s.restore(1, s.idOf(1, QStringLiteral("t1")));
                    },
                    {},
                    {},
                    2},
        NamedScript{"OneArchiveMadeUnderTheIdeaAndUnderItsCopy",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t1"));
                        s.pass(1);
                        s.edit(1, id, QStringLiteral("t3"));
                        s.pass(0);
                        s.edit(0, id, QStringLiteral("t4"));
                        s.pass(1);
                        s.pass(0);
                        // Machine 1 has not read t4, so t3 is still the idea's text here. Machine
                        // 0 has read both and archives t3 by its text, perhaps under another id:
                        // one archive made in two places.
                        s.archive(1, id);
                        s.archive(0, s.idOf(0, QStringLiteral("t3")));
                    },
                    {},
                    {},
                    2},
        NamedScript{"ARefusedEditArchivedAndItsCopyArchived",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t1"));
                        s.pass(1);
                        s.pass(0);
                        s.queue(0, id);
                        s.edit(1, id, QStringLiteral("t4"));
                        s.pass(1);
                        // The archive of t4 is not uploaded before machine 0 passes, so machine 0
                        // finds t4 open and archives it independently.
                        s.archive(1, id);
                        s.pass(0);
                        s.archive(0, s.idOf(0, QStringLiteral("t4")));
                    },
                    {},
                    {},
                    2},
        NamedScript{"TwoMachinesArchiveAnIdeaAThirdQueuedWhileAFourthEditsIt",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(2, QStringLiteral("t6"));
                        s.pass(2);
                        s.queue(2, id);
                        s.pass(1);
                        s.pass(3);
                        s.pass(0);
                        // From here on nobody passes: the edit and the two archives all start from
                        // the handed-over t6 and meet for the first time when the scenario
                        // settles.
                        s.edit(0, id, QStringLiteral("t10"));
                        s.archive(3, id);
                        s.archive(1, id);
                    },
                    {},
                    {},
                    4},
        NamedScript{"AMachineThatKeepsItsOwnTextQueuesTheCopyOfTheOther",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t2"));
                        s.pass(1);
                        s.pass(0);
                        s.queue(1, id);
                        s.edit(0, id, QStringLiteral("t5"));
                        s.pass(0);
                        s.queue(0, id);
                        s.pass(1);
                        s.pass(0);
                        // Machine 0 has handed over t5 and now also t2, the text machine 1 keeps.
                        // It is then committed to both texts, while machine 1 is committed to one.
                        s.queue(0, s.idOf(0, QStringLiteral("t2")));
                    },
                    {},
                    {},
                    2},
        NamedScript{"AnIdeaArchivedOnBothMachinesThenEditedAndRestoredOnOne",
                    [](SyncScenario &s) {
                        const QUuid id = s.save(1, QStringLiteral("t1"));
                        s.pass(1);
                        s.pass(0);
                        s.archive(1, id);
                        s.pass(1);
                        s.edit(1, id, QStringLiteral("t4"));
                        s.pass(1);
                        // Machine 0 has read neither the archive nor the edit of machine 1, so it
                        // archives t1 a second time on its own.
                        s.archive(0, id);
                        s.pass(0);
                        s.restore(1, id);
                        s.pass(1);
                        s.restore(0, s.idOf(0, QStringLiteral("t4")));
                    },
                    {},
                    {},
                    2,
                    // A's archive is the one B made and then edited: no copy of it.
                    {QStringLiteral("t4")}},
        NamedScript{"TheRefusedEditIsEditedAgainWhereItWasMade",
                    [](SyncScenario &s) {
                        refusedEditThenArchive(s);
                        // The copy made for the refused edit is an ordinary idea afterwards: an
                        // edit replaces its text and leaves the archived T under the original id.
                        s.edit(0, s.idOf(0, QStringLiteral("T2")), QStringLiteral("T2b"));
                    },
                    QStringLiteral("T (archived)"),
                    {QStringLiteral("T2b")}},
        NamedScript{"TheRefusedEditIsEditedOnTheMachineThatRefusedIt",
                    [](SyncScenario &s) {
                        refusedEditThenArchive(s);
                        // The machine that refused T2 may edit the copy as well, and the result
                        // has the same form as when its writer does.
                        s.edit(1, s.idOf(1, QStringLiteral("T2")), QStringLiteral("T3"));
                    },
                    QStringLiteral("T (archived)"),
                    {QStringLiteral("T3")}}),
    [](const testing::TestParamInfo<NamedScript> &info) { return std::string(info.param.name); });

// A machine that keeps its own text shows the other machine's beside it; archiving
// that one is recorded once, in the idea that holds it, even when the pass also
// brings a change from the other machine and the journal is written again.
TEST(FolderSyncKeptTextTest, AnArchiveOfTheTextShownBesideIsRecordedOnce) {
    // Run with one fixed seed, so the ids and with them the journal's revisions are the same each
    // time.
    SyncScenario s(1, 2);
    const QUuid id = keepOwnTextsThenArchiveTheOneBeside(s);
    // Gives machine 1's next pass something to fetch in addition to the archive it has to record.
    s.save(0, QStringLiteral("t9"));
    s.pass(0);
    s.pass(1);

    const QList<IdeaRevision> revisions = s.machine(1).controller().session()->journal().revisions();
    // Finds the revision that first recorded the idea. Machine 1 saved it, so its device id tells
    // machine 1's own revisions from those it fetched.
    const auto saved = std::find_if(revisions.begin(), revisions.end(), [&](const IdeaRevision &r) {
        return r.idea.id == id && r.parents.isEmpty();
    });
    ASSERT_NE(saved, revisions.end());
    QList<QUuid> archives;
    for (const IdeaRevision &revision : revisions) {
        // Counts revisions whose state is archived. A further revision of the same idea, or one
        // under the id of the copy that was archived on screen, would add an entry and fail the
        // comparison.
        if (revision.deviceID == saved->deviceID && revision.idea.archived) {
            archives.append(revision.idea.id);
        }
    }
    EXPECT_EQ(archives, QList<QUuid>{id}) << "the archive is recorded once, under the idea that holds t3";
    // Comes last because settling runs more passes, which could add revisions to the journal
    // checked above.
    EXPECT_TRUE(s.settleAndCheck().isEmpty());
}

namespace {

// How the folder comes to hold another account than both machines' journals.
enum class SetUpAgain {
    // Its account file deleted: the revision files stay.
    accountFileDeleted,
    // Cleaned whole: only what the first machine to join records again is there.
    folderCleaned,
};

struct PausedEdit {
    const char *name;
    SetUpAgain route;
    // The text the paused machine edits the idea to.
    const char *edit;
    // The joining machine's first pass after joining cannot reach the folder,
    // and it restarts before the next.
    bool restart;
};

void PrintTo(const PausedEdit &c, std::ostream *out) {
    *out << c.name;
}

class FolderSyncPausedEditTest : public testing::TestWithParam<PausedEdit> {};

} // namespace

TEST_P(FolderSyncPausedEditTest, AnEditMadeWhilePausedReplacesTheTextWhenJoining) {
    const PausedEdit &c = GetParam();
    const QString older = QStringLiteral("kb1 idea_Blater");
    const QString newer = QString::fromUtf8(c.edit);
    // Whether the edit would keep the idea's id if both texts were kept (the
    // order of their copy ids, which the idea's id draws anew for each seed).
    QSet<bool> editSettlesFirst;
    // Several seeds are needed because the copy ids decide which of two kept texts would stay
    // under the idea's id, and these ids follow from the idea's own.
    for (quint64 seed = 1; seed <= 8; ++seed) {
        SyncScenario s(seed, 2);
        const QUuid id = s.save(1, QStringLiteral("kb1 idea_B"));
        s.pass(1);
        s.pass(0);
        // Gives the idea a history of two revisions in the old account, both read by machine 0,
        // before the account is lost.
        s.edit(1, id, older);
        s.pass(1);
        s.pass(0);
        ASSERT_EQ(textOf(s.machine(0), id), older);
        // Notes which text would win if the join wrongly treated the two as a conflict. In the
        // seeds where the edit comes first, a check of the id alone could pass by luck.
        editSettlesFirst.insert(idLess(SettledRevision::copyID(id, sharedIdea(id, newer)),
                                       SettledRevision::copyID(id, sharedIdea(id, older))));

        // Another device sets the folder up again.
        const QString folder = FolderCloudAccount::folder(s.machine(0).defaults());
        // With the account file deleted, the old revisions are still in the folder when A joins.
        // With the folder cleaned they are gone, and the older text comes back only through what A
        // records again.
        if (c.route == SetUpAgain::accountFileDeleted) {
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/account.json")));
        } else {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }
        ASSERT_TRUE(FolderCloudAccount::setUp(folder).has_value());
        // A pauses and joins first; B pauses, edits the idea meanwhile, then joins.
        s.pass(0);
        // Both machines must have found the other account before they are asked to join.
        ASSERT_EQ(s.machine(0).controller().accountProblem(), FolderAccountProblem::anotherAccount);
        ASSERT_TRUE(s.machine(0).controller().joinCurrentAccount());
        s.pass(0);
        s.pass(1);
        ASSERT_EQ(s.machine(1).controller().accountProblem(), FolderAccountProblem::anotherAccount);
        // The order matters: B edits after it paused and before it joins, when the older text is
        // already recorded in the new account by A. The edit has to count as a change of that
        // text, not as a second idea beside it.
        ASSERT_TRUE(s.edit(1, id, newer));
        ASSERT_TRUE(s.machine(1).controller().joinCurrentAccount());
        if (c.restart) {
            const QString key = QString::fromLatin1(FolderCloudAccount::folderKey);
            // Points the setting at a folder that does not exist, so the first pass after the join
            // ends without fetching anything.
            s.machine(1).defaults().setValue(key, folder + QStringLiteral("-away"));
            s.pass(1);
            ASSERT_EQ(s.machine(1).controller().accountProblem(), FolderAccountProblem::noAccount);
            // The restart below has nothing but the settings, the store and this file to go by.
            // What the join knew about the edit must have been saved by now.
            ASSERT_TRUE(QFile::exists(s.machine(1).journalPath()));
            // Set back before opening, so that the restarted application finds the folder at its
            // first pass.
            s.machine(1).defaults().setValue(key, folder);
            s.machine(1).open();
        }

        const QStringList problems = s.settleAndCheck();
        EXPECT_TRUE(problems.isEmpty()) << "seed " << seed << "\n"
                                        << qPrintable(s.script().join(QLatin1Char('\n'))) << "\n--\n"
                                        << qPrintable(problems.join(QLatin1Char('\n')));
        // The joiner's newer text under the idea's id, and the older text nowhere.
        for (int machine = 0; machine < 2; ++machine) {
            EXPECT_EQ(textOf(s.machine(machine), id), newer) << "seed " << seed << " machine " << machine;
            EXPECT_TRUE(shownBeside(s.machine(machine), id).isEmpty())
                << "seed " << seed << " machine " << machine;
        }
    }
    // Two members mean that the seeds covered the edit coming first and coming second. Should the
    // way ids are drawn change so that one order is missing, this fails instead of the test
    // quietly losing half its worth.
    EXPECT_EQ(editSettlesFirst.size(), 2) << "both orders of the two texts";
}

INSTANTIATE_TEST_SUITE_P(
    Joins, FolderSyncPausedEditTest,
    testing::Values(PausedEdit{"AccountFileDeletedWithoutARestart", SetUpAgain::accountFileDeleted,
                               "kb1 idea_Blater_Bpaused", false},
                    PausedEdit{"AccountFileDeletedAfterARestart", SetUpAgain::accountFileDeleted,
                               "kb1 idea_Blater_Bpaused_2", true},
                    PausedEdit{"FolderCleanedAfterARestart", SetUpAgain::folderCleaned,
                               "kb1 idea_Blater_Bpaused", true},
                    PausedEdit{"FolderCleanedWithoutARestart", SetUpAgain::folderCleaned,
                               "kb1 idea_Blater_Bpaused_2", false}),
    [](const testing::TestParamInfo<PausedEdit> &info) { return std::string(info.param.name); });

namespace {

struct JoinAfterPass {
    const char *name;
    SetUpAgain route;
    // B's passes between its edit and its join; a pass that finds sync paused
    // switches it on first, as the status menu's switch does.
    int passes;
    // B quits and starts again before it joins; its loop's first pass follows.
    bool restart;
};

void PrintTo(const JoinAfterPass &c, std::ostream *out) {
    *out << c.name;
}

class FolderSyncJoinAfterPassTest : public testing::TestWithParam<JoinAfterPass> {};

} // namespace

// Two machines show "old"; the folder loses its account; B edits the idea and
// passes before joining, then A joins: every machine ends with B's text alone.
TEST_P(FolderSyncJoinAfterPassTest, TheJoinersEditReplacesTheOlderText) {
    const JoinAfterPass &c = GetParam();
    const QString older = QStringLiteral("old");
    const QString newer = QStringLiteral("new");
    QSet<bool> editSettlesFirst;
    for (quint64 seed = 1; seed <= 8; ++seed) {
        SyncScenario s(seed, 2);
        SyncDevice &a = s.machine(0);
        const QUuid id = s.save(0, older);
        s.pass(0);
        s.pass(1);
        ASSERT_EQ(textOf(s.machine(1), id), older);
        editSettlesFirst.insert(idLess(SettledRevision::copyID(id, sharedIdea(id, newer)),
                                       SettledRevision::copyID(id, sharedIdea(id, older))));

        const QString folder = FolderCloudAccount::folder(a.defaults());
        // What B's passes must report before it joins. With the account file deleted nobody has
        // set the folder up yet, so there is no account; after the cleaning A sets it up, and B
        // finds another one.
        FolderAccountProblem paused = FolderAccountProblem::noAccount;
        if (c.route == SetUpAgain::accountFileDeleted) {
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/account.json")));
        } else {
            // A sets the cleaned folder up again, as its switch does, and its
            // next pass joins that account at once.
            ASSERT_TRUE(QDir(folder).removeRecursively());
            // Uses A's own settings, so A's next pass joins the new account without being asked
            // and records the idea's older text there.
            ASSERT_TRUE(SyncFolder(a.defaults()).setUp().has_value());
            s.pass(0);
            ASSERT_EQ(a.controller().statusMessage(), QStringLiteral("已同步"));
            paused = FolderAccountProblem::anotherAccount;
        }

        ASSERT_TRUE(s.edit(1, id, newer));
        for (int pass = 0; pass < c.passes; ++pass) {
            // A pass that finds another account switches sync off, so a second one would do
            // nothing unless it is switched on first. With two passes in the cleaned folder, the
            // second pass must pause again instead of joining by itself. Without an account sync
            // stays on, and this branch is skipped.
            if (!s.machine(1).controller().isEnabled()) {
                s.machine(1).controller().setEnabled(true);
            }
            s.pass(1);
            ASSERT_EQ(s.machine(1).controller().accountProblem(), paused) << "seed " << seed;
        }
        if (c.restart) {
            // Whatever is known of B's edit has to come from its files after this, and the pass
            // that follows must still end in the same problem.
            s.machine(1).open();
            s.pass(1);
            ASSERT_EQ(s.machine(1).controller().accountProblem(), paused) << "seed " << seed;
        }
        // B joins from the sync page: the folder is set up (kept when it has an
        // account), then the join and its pass.
        ASSERT_TRUE(SyncFolder(s.machine(1).defaults()).setUp().has_value());
        // In the deleted route the set-up just made the account B joins; in the cleaned route it
        // kept the one A had made. Either way B asks for the join explicitly.
        ASSERT_TRUE(s.machine(1).controller().joinCurrentAccount());
        s.pass(1);
        ASSERT_EQ(s.machine(1).controller().statusMessage(), QStringLiteral("已同步")) << "seed " << seed;
        // In this route the account was set up on B, so A is the one left behind and has to join.
        // It still shows the older text, which must not return beside B's edit. After a cleaning A
        // belongs to the account already.
        if (c.route == SetUpAgain::accountFileDeleted) {
            s.pass(0);
            ASSERT_EQ(a.controller().accountProblem(), FolderAccountProblem::anotherAccount);
            ASSERT_TRUE(a.controller().joinCurrentAccount());
        }

        const QStringList problems = s.settleAndCheck();
        EXPECT_TRUE(problems.isEmpty()) << "seed " << seed << "\n"
                                        << qPrintable(s.script().join(QLatin1Char('\n'))) << "\n--\n"
                                        << qPrintable(problems.join(QLatin1Char('\n')));
        for (int machine = 0; machine < 2; ++machine) {
            // The edit is expected under the original id with nothing beside it. A copy of the
            // older text would mean that the join took the two texts for concurrent edits.
            EXPECT_EQ(textOf(s.machine(machine), id), newer) << "seed " << seed << " machine " << machine;
            EXPECT_TRUE(shownBeside(s.machine(machine), id).isEmpty())
                << "seed " << seed << " machine " << machine;
        }
    }
    // As in the test above, this proves that the result did not hang on one order of the ids.
    EXPECT_EQ(editSettlesFirst.size(), 2) << "both orders of the two texts";
}

INSTANTIATE_TEST_SUITE_P(
    Joins, FolderSyncJoinAfterPassTest,
    testing::Values(JoinAfterPass{"AccountFileDeletedOnePass", SetUpAgain::accountFileDeleted, 1, false},
                    JoinAfterPass{"AccountFileDeletedTwoPasses", SetUpAgain::accountFileDeleted, 2, false},
                    JoinAfterPass{"AccountFileDeletedPassThenRestart", SetUpAgain::accountFileDeleted, 1,
                                  true},
                    JoinAfterPass{"FolderCleanedOnePass", SetUpAgain::folderCleaned, 1, false},
                    JoinAfterPass{"FolderCleanedSwitchedOnAgain", SetUpAgain::folderCleaned, 2, false},
                    JoinAfterPass{"FolderCleanedPassThenRestart", SetUpAgain::folderCleaned, 1, true}),
    [](const testing::TestParamInfo<JoinAfterPass> &info) { return std::string(info.param.name); });

// The way out of a damaged journal: the file is removed and the application
// started again. What the account holds already is not recorded again.
TEST_F(FolderSyncTest, AStartWithoutAJournalRecordsNothingTheAccountHolds) {
    // Kept so that the steps below can pick ideas by number: 0 to 2 get a history, and 3 stays
    // untouched until the end.
    QList<QUuid> ids;
    for (int i = 0; i < 20; ++i) {
        ids.append(a->save(QStringLiteral("idea %1").arg(i)));
    }
    a->sync();
    b->sync();
    // Some history: an edit, an archive, and a conflict kept as two ideas.
    ASSERT_TRUE(b->store().updateText(ids[0], QStringLiteral("edited on b")));
    b->store().archive(ids[1]);
    // Both machines change the same idea before passing, so it splits in two: twenty saved ideas
    // become the 21 expected below.
    ASSERT_TRUE(a->store().updateText(ids[2], QStringLiteral("a's text")));
    ASSERT_TRUE(b->store().updateText(ids[2], QStringLiteral("b's text")));
    b->sync();
    a->sync();
    b->sync();
    const QList<SharedIdea> settled = a->ideas();
    ASSERT_EQ(settled, b->ideas());
    ASSERT_EQ(settled.size(), 21);
    // The number of revision files after settling. The restarts below must not raise it: without a
    // journal the application has to recognise its ideas in what it fetches instead of recording
    // them as new.
    const qsizetype revisions = storedRevisions();

    // Done twice, so that a first start which left something behind, such as a changed idea, would
    // show up in the second.
    for (int start = 1; start <= 2; ++start) {
        ASSERT_TRUE(QFile::remove(a->journalPath()));
        a->open();
        a->sync();
        EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步")) << "start " << start;
        EXPECT_EQ(storedRevisions(), revisions) << "start " << start;
        // The new journal holds as many revisions as the folder: those fetched and none of its
        // own.
        EXPECT_EQ(a->controller().session()->journal().revisions().size(), revisions) << "start " << start;
        EXPECT_EQ(a->ideas(), settled) << "start " << start;
    }

    // Once more: the first pass binds the new journal but cannot fetch (a record
    // the file-sync tool is still writing), and the application starts again
    // before a pass can.
    ASSERT_TRUE(QFile::remove(a->journalPath()));
    QFile arriving(
        cloudFolder() +
        QStringLiteral("/iCloud.app.pebblewright/QuenbyIdeas/00000000-0000-4000-8000-0000000000FF.record"));
    // The name has the form of a record, so the pass tries to read the file, and the four bytes in
    // it are no complete record. One unreadable record fails the fetch, so the pass ends without
    // the account's revisions.
    ASSERT_TRUE(arriving.open(QIODevice::WriteOnly));
    ASSERT_EQ(arriving.write("half"), 4);
    // Closed before the pass so that the bytes are on disk when it reads the folder.
    arriving.close();
    a->open();
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("暂时无法同步，本地想法已保留"));
    const auto bound = IdeaSyncJournal::fromJsonBytes(contentOf(a->journalPath()));
    ASSERT_TRUE(bound.has_value());
    // The journal already names the account although nothing has been fetched. Being bound must
    // therefore not be taken as proof that the ideas were compared with the account, or the next
    // start would record them again.
    EXPECT_TRUE(bound->accountID().has_value());
    ASSERT_TRUE(arriving.remove());
    a->open();
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    // The store's ideas were recognised after the interrupted start as well: no file was added.
    EXPECT_EQ(storedRevisions(), revisions);
    EXPECT_EQ(a->ideas(), settled);

    // Once more, with the folder out of reach at the first pass: nothing is
    // recorded until a pass has the account's revisions, and an idea archived
    // meanwhile is then recorded over the revision that holds its text.
    ASSERT_TRUE(QFile::remove(a->journalPath()));
    const QString folderKey = QString::fromLatin1(FolderCloudAccount::folderKey);
    // A folder that does not exist, so this time the pass finds no account to bind to.
    a->defaults().setValue(folderKey, cloudFolder() + QStringLiteral("-away"));
    a->open();
    a->sync();
    EXPECT_EQ(a->controller().accountProblem(), FolderAccountProblem::noAccount);
    EXPECT_TRUE(QFile::exists(a->journalPath()));
    // Archived before the account's revisions have been read. The change has to be kept in mind as
    // a change, while the other ideas must be recognised as already recorded.
    a->store().archive(ids[3]);
    a->defaults().setValue(folderKey, cloudFolder());
    a->sync();
    EXPECT_EQ(a->controller().statusMessage(), QStringLiteral("已同步"));
    // Exactly one more file, the archive. The other twenty ideas add none.
    EXPECT_EQ(storedRevisions(), revisions + 1);
    b->sync();
    const QList<SharedIdea> onB = b->ideas();
    EXPECT_EQ(onB, a->ideas());
    // Still 21 on b, with the archived idea under its old id: the archive was recorded as a
    // successor of the existing revision, not as a new idea next to an open one.
    ASSERT_EQ(onB.size(), 21);
    EXPECT_TRUE(std::any_of(onB.begin(), onB.end(),
                            [&](const SharedIdea &idea) { return idea.id == ids[3] && idea.archived; }));
}
