/*
 * Runs whole sync passes for simulated devices that share one in-memory cloud server, then checks
 * three places against each other: the device's idea list, its journal file on disk and the
 * records on the server. A Device supplies the readLocal and apply callbacks a pass works through,
 * so a test steers the pass by setting local, protectedIDs or applyFailure before sync(). To make
 * something happen in mid-pass, a test either holds the server at an operation and releases it
 * later, or replaces readLocal. Devices in one test stay apart through different journal names and
 * meet through the server.
 */
#include "sync/idea_sync_session.h"

#include "platform/cloud/memory_cloud_database.h"
#include "platform/uuid.h"
#include "sync/cloud_idea_transport.h"
#include "sync_test_values.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps only the permission bits, so the result compares directly with an octal mode such as 0600.
// A failed stat gives -1, which no expected mode can equal.
int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

using Op = MemoryCloudServer::Operation;

// Devices write to this container and storedCount() reads from it, so both must use the same name.
const QString container = QStringLiteral("iCloud.test");

// One installation: its ideas as a store would hold them, its journal file and
// its session over the shared memory account.
struct Device {
    // The callbacks capture this, so a Device must stay where it was constructed: moved elsewhere,
    // its steps would still refer to the old object.
    Device(const QString &journalPath, std::shared_ptr<MemoryCloudServer> server)
        : path(journalPath) {
        auto opened = IdeaSyncSession::open(
            path,
            std::make_shared<CloudIdeaTransport>(std::make_shared<MemoryCloudDatabase>(server, container)));
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that. sync() needs a session that did open.
        EXPECT_TRUE(opened.has_value());
        session = opened ? std::move(*opened) : nullptr;
        steps.readLocal = [this] { return local; };
        steps.apply = [this](const QList<SharedIdea> &ideas) -> std::expected<QSet<QUuid>, IdeaSyncFailure> {
            // Refusing comes before any change, so a failed apply leaves local and applyCount as
            // they were.
            if (applyFailure) {
                return std::unexpected(*applyFailure);
            }
            // Collects the ids this store declined. Returning them tells the pass which ideas
            // still show their old state here.
            QSet<QUuid> held;
            for (const SharedIdea &idea : ideas) {
                if (protectedIDs.contains(idea.id)) {
                    held.insert(idea.id);
                    continue;
                }
                // Replaces by id in place or appends, so an idea keeps its index and applying it
                // twice makes no duplicate. Ideas missing from the list are left alone, not
                // removed.
                const auto existing = std::find_if(
                    local.begin(), local.end(), [&](const SharedIdea &mine) { return mine.id == idea.id; });
                if (existing != local.end()) {
                    *existing = idea;
                } else {
                    local.append(idea);
                }
            }
            ++applyCount;
            return held;
        };
    }

    std::expected<void, IdeaSyncFailure> sync() { return runTask(session->synchronize(steps)); }
    // Local order is order of arrival and differs between devices. Sorting a copy by id makes two
    // devices comparable, and matches the order of lastApplied in the journal.
    QList<SharedIdea> sortedLocal() const {
        QList<SharedIdea> sorted = local;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto &a, const auto &b) { return idLess(a.id, b.id); });
        return sorted;
    }

    QString path;
    std::unique_ptr<IdeaSyncSession> session;
    IdeaSyncSession::Steps steps;
    QList<SharedIdea> local;
    // Ideas that apply must not touch for now; it reports them as held instead.
    QSet<QUuid> protectedIDs;
    // While set, every apply fails with this value.
    std::optional<IdeaSyncFailure> applyFailure;
    int applyCount = 0;
};

class IdeaSyncSessionTest : public testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();

    // Each name gets its own folder, for example a/QuenbySync/journal.json under the temporary
    // directory. Nothing is created here, so a test can also see whether and how the session makes
    // the folder and file.
    QString journalPath(const QString &name = QStringLiteral("a")) const {
        return dir.filePath(name + QStringLiteral("/QuenbySync/journal.json"));
    }
    // Reads through the journal's own parser. A file that cannot be opened and one that does not
    // parse both give nullopt.
    std::optional<IdeaSyncJournal> journalOnDisk(const QString &path) const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        auto journal = IdeaSyncJournal::fromJsonBytes(file.readAll());
        return journal ? std::optional(*journal) : std::nullopt;
    }
    // A member of the journal file as written.
    static QJsonValue fileMember(const QString &path, const QString &key) {
        // Looks at the raw JSON, so a check does not depend on the journal parser. A missing file
        // gives null and a missing key gives undefined; neither equals an expected string or
        // array.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object().value(key);
    }
    // Keeps the order given, and JSON arrays compare in order, so callers pass a list sorted by
    // id.
    static QJsonArray asJson(const QList<SharedIdea> &ideas) {
        QJsonArray array;
        for (const SharedIdea &idea : ideas) {
            array.append(idea.toJson());
        }
        return array;
    }
    // Counts records, not ideas: an edit adds a record beside the earlier one, so one idea edited
    // once counts as two. When the server returns no records for the name, the count is 0.
    int storedCount() const {
        return int(server->records(container, QStringLiteral("QuenbyIdeas"))
                       .value_or(std::map<QString, CloudRecord>{})
                       .size());
    }
};

} // namespace

TEST_F(IdeaSyncSessionTest, APassStagesFetchesAppliesAndUploads) {
    Device a(journalPath(), server);
    a.local = {sharedIdea(uuid(1, 1), "first"), sharedIdea(uuid(2, 1), "second")};
    ASSERT_TRUE(a.sync().has_value());
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(fileMember(journalPath(), "lastApplied"), asJson(a.sortedLocal()));
    EXPECT_EQ(fileMember(journalPath(), "accountID"), QStringLiteral("memory-account"));

    // The journal is written whole, owner-only, in an owner-only folder.
    const auto onDisk = journalOnDisk(journalPath());
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->revisions(), a.session->journal().revisions());
    EXPECT_EQ(modeOf(journalPath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(journalPath()).absolutePath()), 0700);

    // Nothing new: nothing uploaded, though upload still runs (its zone save).
    const int saves = server->requestCount(Op::saveRecord);
    const int zoneSaves = server->requestCount(Op::saveZone);
    ASSERT_TRUE(a.sync().has_value());
    EXPECT_EQ(server->requestCount(Op::saveRecord), saves);
    EXPECT_EQ(server->requestCount(Op::fetchRecord), 2);
    EXPECT_EQ(server->requestCount(Op::saveZone), zoneSaves + 2);
}

TEST_F(IdeaSyncSessionTest, AnExistingOpenJournalFolderIsMadeOwnerOnly) {
    const QString folder = QFileInfo(journalPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets the mode explicitly, since the mode mkpath gives depends on the process umask. The
    // folder has to exist before the session opens for this case to arise.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    Device a(journalPath(), server);
    a.local = {sharedIdea(uuid(1, 1), "first")};
    ASSERT_TRUE(a.sync().has_value());
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(journalPath()), 0600);
}

TEST_F(IdeaSyncSessionTest, ASecondPassWhileOneWaitsFailsAtOnce) {
    Device a(journalPath(), server);
    a.local = {sharedIdea(uuid(1, 1), "first")};
    server->holdAt(Op::zoneChanges);
    auto first = a.session->synchronize(a.steps);
    // Only when the server reports a waiting request is the first pass known to be stopped inside
    // its fetch.
    ASSERT_TRUE(waitUntil([&] { return server->waitingCount() == 1; }));
    EXPECT_EQ(a.sync(), std::unexpected(IdeaSyncFailure(IdeaSyncError::synchronizationInProgress)));

    // An edit made while the fetch waits joins this pass and goes up with it.
    a.local.append(sharedIdea(uuid(2, 1), "typed meanwhile"));
    server->release();
    EXPECT_TRUE(runTask(std::move(first)).has_value());
    EXPECT_EQ(storedCount(), 2);
    // Shows that the finished pass no longer blocks the next one, and that the refused call left
    // nothing behind.
    EXPECT_TRUE(a.sync().has_value());
}

TEST_F(IdeaSyncSessionTest, NoAccountOnTheFirstPassLeavesTheIdeasToTheFirstFetch) {
    server->setAccount(CloudAccountStatus::noAccount, {});
    Device a(journalPath(), server);
    ASSERT_FALSE(QFile::exists(journalPath()));
    a.local = {sharedIdea(uuid(1, 1), "first")};
    // The journal file is made; the idea stays in the store alone until a pass
    // can tell whether the account holds it already.
    for (int pass = 0; pass < 2; ++pass) {
        // Checked on two passes, because the second one starts with the journal file already there
        // and must still stage nothing.
        EXPECT_EQ(a.sync(), std::unexpected(IdeaSyncFailure(IdeaSyncError::unavailableAccount)));
        const auto onDisk = journalOnDisk(journalPath());
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_TRUE(onDisk->revisions().isEmpty());
    }
    server->setAccount(CloudAccountStatus::available, QStringLiteral("memory-account"));
    ASSERT_TRUE(a.sync().has_value());
    EXPECT_EQ(journalOnDisk(journalPath())->revisions().size(), 1);
    EXPECT_EQ(storedCount(), 1);
    // A further pass must not stage the same idea again, so the count stays at one.
    ASSERT_TRUE(a.sync().has_value());
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(IdeaSyncSessionTest, AnAccountChangeDuringTheFetchStopsThePass) {
    Device a(journalPath(), server);
    a.local = {sharedIdea(uuid(1, 1), "first")};
    server->holdAt(Op::zoneChanges);
    auto pass = a.session->synchronize(a.steps);
    ASSERT_TRUE(waitUntil([&] { return server->waitingCount() == 1; }));
    // The switch happens while the fetch is held, after the journal was bound to the first
    // account. The pass has to notice it before apply and upload, hence the two zeros below.
    server->setAccount(CloudAccountStatus::available, QStringLiteral("other"));
    server->release();
    EXPECT_EQ(runTask(std::move(pass)), std::unexpected(IdeaSyncFailure(IdeaSyncError::accountChanged)));
    EXPECT_EQ(a.applyCount, 0);
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(fileMember(journalPath(), "accountID"), QStringLiteral("memory-account"));

    // A new session on the same journal meets the other account at binding.
    Device again(journalPath(), server);
    // An unchanged fetch count proves the pass was refused before it asked the server for any
    // changes.
    const int fetches = server->requestCount(Op::zoneChanges);
    again.local = {sharedIdea(uuid(2, 1), "second")};
    EXPECT_EQ(again.sync(), std::unexpected(IdeaSyncFailure(IdeaSyncError::accountChanged)));
    EXPECT_EQ(server->requestCount(Op::zoneChanges), fetches);
    // Having fetched nothing yet, it leaves the ideas in the store for a pass that can.
    EXPECT_TRUE(journalOnDisk(journalPath())->revisions().isEmpty());
    EXPECT_EQ(fileMember(journalPath(), "accountID"), QStringLiteral("memory-account"));
}

TEST_F(IdeaSyncSessionTest, AFailedApplyKeepsTheFetchedRevisionsAndUploadsNothing) {
    Device a(journalPath(), server);
    a.local = {sharedIdea(uuid(1, 1), "from a")};
    ASSERT_TRUE(a.sync().has_value());

    Device b(journalPath(QStringLiteral("b")), server);
    b.local = {sharedIdea(uuid(2, 1), "from b")};
    // Here the value comes from the apply callback, not from an overlapping pass; sync() must hand
    // it on unchanged.
    b.applyFailure = IdeaSyncFailure(IdeaSyncError::synchronizationInProgress);
    EXPECT_EQ(b.sync(), std::unexpected(IdeaSyncFailure(IdeaSyncError::synchronizationInProgress)));
    const auto onDisk = journalOnDisk(journalPath(QStringLiteral("b")));
    // One revision fetched from a and one staged from b's own idea. lastApplied stays empty
    // because the store was shown nothing, and the server still holds only a's record.
    EXPECT_EQ(onDisk->revisions().size(), 2);
    EXPECT_EQ(fileMember(journalPath(QStringLiteral("b")), "lastApplied"), QJsonArray{});
    EXPECT_EQ(storedCount(), 1);

    b.applyFailure.reset();
    ASSERT_TRUE(b.sync().has_value());
    EXPECT_EQ(storedCount(), 2);
}

TEST_F(IdeaSyncSessionTest, AnIdeaTheStoreCannotTakeWaitsWhileTheRestSyncs) {
    Device a(journalPath(), server);
    Device b(journalPath(QStringLiteral("b")), server);
    const SharedIdea shared = sharedIdea(uuid(1, 1), "shared");
    a.local = {shared};
    ASSERT_TRUE(a.sync().has_value());
    ASSERT_TRUE(b.sync().has_value());
    ASSERT_EQ(b.local, QList<SharedIdea>{shared});

    // A edits the idea and adds another; on B the idea is on its way to Codex.
    a.local = {sharedIdea(uuid(1, 1), "edited on a", false, 40), sharedIdea(uuid(2, 1), "new on a")};
    ASSERT_TRUE(a.sync().has_value());
    // Set after b took the first version, so the store keeps showing "shared" while the edit from
    // a is already fetched.
    b.protectedIDs = {uuid(1, 1)};
    b.local.append(sharedIdea(uuid(3, 1), "new on b"));
    ASSERT_TRUE(b.sync().has_value());
    EXPECT_EQ(b.sortedLocal(), (QList<SharedIdea>{shared, sharedIdea(uuid(2, 1), "new on a"),
                                                  sharedIdea(uuid(3, 1), "new on b")}));
    // The held idea keeps its last applied state, so it is not taken for a local edit.
    EXPECT_TRUE(
        fileMember(journalPath(QStringLiteral("b")), "lastApplied").toArray().contains(shared.toJson()));
    // Two records for the shared idea, its first version and the edit, plus one for each new idea.
    // A fifth would mean b had uploaded its outdated text as an edit.
    EXPECT_EQ(storedCount(), 4);

    // Once the store can take it, the edit arrives.
    b.protectedIDs.clear();
    ASSERT_TRUE(b.sync().has_value());
    EXPECT_TRUE(b.local.contains(sharedIdea(uuid(1, 1), "edited on a", false, 40)));
    EXPECT_EQ(storedCount(), 4);
}

TEST_F(IdeaSyncSessionTest, TwoDevicesConvergeAndKeepBothSidesOfAConflict) {
    Device a(journalPath(), server);
    Device b(journalPath(QStringLiteral("b")), server);
    a.local = {sharedIdea(uuid(1, 1), "original")};
    ASSERT_TRUE(a.sync().has_value());
    ASSERT_TRUE(b.sync().has_value());

    // Both edits start from the same synced version, and neither device has seen the other's,
    // which makes them a conflict.
    a.local[0] = sharedIdea(uuid(1, 1), "edit on a", false, 20);
    b.local[0] = sharedIdea(uuid(1, 1), "edit on b", false, 30);
    ASSERT_TRUE(a.sync().has_value());
    ASSERT_TRUE(b.sync().has_value());
    // The third pass is needed: a went first, so only now can it fetch what b uploaded.
    ASSERT_TRUE(a.sync().has_value());
    EXPECT_EQ(a.session->journal().revisions(), b.session->journal().revisions());
    EXPECT_EQ(fileMember(journalPath(), "lastApplied"),
              fileMember(journalPath(QStringLiteral("b")), "lastApplied"));
    EXPECT_EQ(a.sortedLocal(), b.sortedLocal());
    // Asserted, since the next lines index both elements.
    ASSERT_EQ(a.local.size(), 2);
    QStringList texts{a.local[0].text, a.local[1].text};
    // Only the texts are compared, which leaves open which edit keeps the original id.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"edit on a", "edit on b"}));
}

TEST_F(IdeaSyncSessionTest, AJournalThatCannotBeLoadedIsLeftAsItIs) {
    // Complete JSON whose version is 2, in contrast to the next one, which breaks off inside a
    // string.
    const QByteArray version2 =
        R"({"version":2,"deviceID":"00000007-0000-4000-8000-000000000007","revisions":[],"lastApplied":[]})";
    const QByteArray damaged = R"({"version":1,"deviceID":"00000007-00)";
    struct Case {
        const char *name;
        QByteArray bytes;
        IdeaSyncFailure failure;
    };
    for (const Case &c : {Case{"version 2", version2, IdeaSyncError::unsupportedJournal},
                          Case{"damaged", damaged, SyncFileError::malformed}}) {
        QFile::remove(journalPath());
        QDir().mkpath(QFileInfo(journalPath()).absolutePath());
        QFile file(journalPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes to disk, so that open() reads the whole file.
        file.close();
        // No transport is passed: the journal alone must decide the refusal.
        const auto opened = IdeaSyncSession::open(journalPath(), nullptr);
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_EQ(opened.error(), c.failure) << c.name;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes) << c.name;
        file.close();
    }
}

// The pass writes the journal holding what it fetched before applying; the user
// edits the store meanwhile. The edit must neither be overwritten by the apply
// nor be taken for what the store was shown.
TEST_F(IdeaSyncSessionTest, AnEditMadeWhileTheFetchedRevisionsAreWrittenSurvives) {
    struct Case {
        const char *name;
        // What the other machine does, so this pass has something to write.
        std::function<void(QList<SharedIdea> &)> otherMachine;
        // Expected texts on both devices, in sorted order.
        QStringList texts;
    };
    const QUuid idea = uuid(1, 1);
    const Case cases[] = {
        {"another idea arrives",
         [](QList<SharedIdea> &ideas) { ideas.append(sharedIdea(uuid(2, 1), "new on b")); },
         {"edit on a", "new on b"}},
        {"the same idea is edited there",
         [idea](QList<SharedIdea> &ideas) { ideas[0] = sharedIdea(idea, "edit on b", false, 20); },
         {"edit on a", "edit on b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A directory and server for each case, so the second case does not inherit ideas or
        // journals from the first.
        QTemporaryDir caseDir;
        const auto caseServer = std::make_shared<MemoryCloudServer>();
        Device a(caseDir.filePath(QStringLiteral("a/journal.json")), caseServer);
        Device b(caseDir.filePath(QStringLiteral("b/journal.json")), caseServer);
        a.local = {sharedIdea(idea, "original")};
        ASSERT_TRUE(a.sync().has_value());
        ASSERT_TRUE(b.sync().has_value());
        c.otherMachine(b.local);
        ASSERT_TRUE(b.sync().has_value());

        // The user types while the pass writes the merged journal: the pass has
        // read the store for its second staging, and the edit reaches the store
        // from the event loop the write hands back to.
        const SharedIdea edit = sharedIdea(idea, "edit on a", false, 30);
        int reads = 0;
        a.steps.readLocal = [&] {
            if (++reads == 2) {
                // A zero timer fires only when control returns to the event loop. This read
                // therefore still returns the old text, and the edit lands after it; changing
                // local here directly would let the staging see the edit. Testing for exactly 2
                // makes it happen once, though the callback stays installed for the later pass.
                QTimer::singleShot(0, [&] { a.local[0] = edit; });
            }
            return a.local;
        };
        ASSERT_TRUE(a.sync().has_value());
        // Guards the scenario itself: with fewer reads the edit would never have been made.
        ASSERT_GE(reads, 2);
        QStringList onA;
        for (const SharedIdea &shown : a.local) {
            onA.append(shown.text);
        }
        onA.sort();
        // In the second case a's edit and b's edit of one idea both remain, as two ideas.
        EXPECT_EQ(onA, c.texts);

        // It is this machine's edit for good: it travels and nothing reverts it.
        ASSERT_TRUE(b.sync().has_value());
        // b has fetched the edit by now; this pass would bring back anything that undoes it on a.
        ASSERT_TRUE(a.sync().has_value());
        EXPECT_EQ(a.sortedLocal(), b.sortedLocal());
        QStringList onB;
        for (const SharedIdea &shown : b.local) {
            onB.append(shown.text);
        }
        onB.sort();
        EXPECT_EQ(onB, c.texts);
    }
}
