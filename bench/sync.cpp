// Idea sync with 10,000 ideas of 3 revisions each in a cloud folder: a pass with
// nothing new, a pass with 100 new revisions from another machine, and a cold
// start loading the journal. Medians of repeated runs.
//
// bench-sync [runs] [--forks]: --forks adds a pass that brings 100 ideas each
// edited differently on two other machines, so that pass merges and settles 100
// forks.

#include "platform/cloud/cloud_file_name.h"
#include "platform/cloud/cloud_record_file.h"
#include "platform/cloud/folder_cloud_account.h"
#include "platform/cloud/folder_cloud_database.h"
#include "platform/user_defaults.h"
#include "platform/uuid.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "support/bench_support.h"
#include "sync/cloud_idea_transport.h"
#include "sync/idea_sync_controller.h"
#include "sync/idea_sync_journal.h"
#include "sync/idea_sync_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::IdleBridge;
using bench::median;

constexpr int ideaCount = 10'000;
constexpr int revisionsPerIdea = 3;
constexpr int newRevisions = 100;
constexpr int forkedIdeas = 100;
int runs = 9;
const QString container = QStringLiteral("iCloud.app.pebblewright");

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Writes a record file the way another machine's sync tool delivers it.
void deliver(const QString &zoneFolder, const IdeaRevision &revision) {
    QFile file(zoneFolder + u'/' + CloudFileName::recordFile(Uuid::format(revision.id)));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(CloudRecordFile::encode(QStringLiteral("QuenbyIdeaRevision"), revision.toJsonBytes())) <
            0) {
        fail("cannot write a record file");
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    // A number sets the number of runs (profiling uses a few).
    bool forks = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--forks") {
            forks = true;
        } else {
            runs = std::max(1, QByteArray(argv[i]).toInt());
        }
    }
    QTemporaryDir dir;
    const QString cloud = dir.filePath(QStringLiteral("Sync/Pebblewright"));
    const QString zoneFolder =
        cloud + u'/' + CloudFileName::escape(container) + QStringLiteral("/QuenbyIdeas");
    const QString journalPath = dir.filePath(QStringLiteral("QuenbySync/journal.json"));
    const auto account = FolderCloudAccount::setUp(cloud);
    if (!account || !CloudRecordFile::makeFolder(zoneFolder)) {
        fail("cannot set up the cloud folder");
    }

    // The state after many passes: every revision in the folder, in the journal
    // and applied to the store.
    const QUuid otherDevice = Uuid::create();
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    QList<IdeaRevision> revisions;
    QList<IdeaRevision> heads;
    for (int i = 0; i < ideaCount; ++i) {
        const QUuid idea = Uuid::create();
        QList<QUuid> parents;
        for (int r = 0; r < revisionsPerIdea; ++r) {
            const QDateTime when = base.addSecs(i * 60 + r);
            IdeaRevision revision{
                Uuid::create(), otherDevice, parents,
                SharedIdea{idea, QStringLiteral("Idea %1, version %2: tidy the loader").arg(i).arg(r),
                           base.addSecs(i * 60), when, false}};
            parents = {revision.id};
            deliver(zoneFolder, revision);
            revisions.append(revision);
        }
        heads.append(revisions.last());
    }
    IdeaSyncJournal journal(Uuid::create());
    if (!journal.merge(revisions) || !journal.bindAccount(account->accountID)) {
        fail("cannot build the journal");
    }
    journal.acknowledgeApplied(journal.projection());
    CloudRecordFile::makeFolder(QFileInfo(journalPath).absolutePath());
    if (!CloudRecordFile::write(QFileInfo(journalPath).absolutePath(), QStringLiteral("journal.json"),
                                journal.toJsonBytes(), CloudRecordFile::Replace::always)) {
        fail("cannot write the journal");
    }
    std::printf("journal: %lld bytes, %d record files\n", qlonglong(QFileInfo(journalPath).size()),
                int(revisions.size()));

    UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    defaults.setValue(QString::fromLatin1(IdeaSyncController::enabledKey), true);
    auto context = LarkspurPersistence::openContainer(dir.filePath(QStringLiteral("Pebblewright.store")));
    if (!context) {
        fail("cannot create the store");
    }
    auto store = LarkspurStore::create(std::move(*context), std::make_shared<IdleBridge>(), defaults);
    if (!store || !(*store)->applySharedIdeas(journal.projection())) {
        fail("cannot fill the store");
    }

    // Cold start: reading and checking the journal file.
    std::vector<double> coldStart;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto session = IdeaSyncSession::open(journalPath, nullptr);
        coldStart.push_back(timer.nsecsElapsed() / 1e6);
        if (!session || (*session)->journal().revisions().size() != ideaCount * revisionsPerIdea) {
            fail("the journal did not load");
        }
    }

    FolderCloudDatabase *database = nullptr;
    IdeaSyncController controller(**store, defaults, container, journalPath, [&](const QString &identifier) {
        auto made = std::make_shared<FolderCloudDatabase>(cloud, identifier);
        database = made.get();
        return std::make_shared<CloudIdeaTransport>(made);
    });
    const auto pass = [&] {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(controller.synchronizeNow());
        const double ms = timer.nsecsElapsed() / 1e6;
        if (controller.statusMessage() != QStringLiteral("已同步")) {
            fail("a pass did not sync");
        }
        return ms;
    };
    // The first pass of a run loads the journal and reads every record file once.
    const double firstPass = pass();
    const qint64 readsAfterFirst = database->recordFileReads();
    // A folder that changed within the last seconds is listed again on each pass.
    QThread::msleep(2500);

    std::vector<double> nothingNew;
    for (int run = 0; run < runs; ++run) {
        nothingNew.push_back(pass());
    }
    const qint64 rereads = database->recordFileReads() - readsAfterFirst;

    std::vector<double> hundredNew;
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < newRevisions; ++i) {
            IdeaRevision &head = heads[(run * newRevisions + i) % heads.size()];
            IdeaRevision edit{Uuid::create(), otherDevice, {head.id}, head.idea};
            edit.idea.text += QStringLiteral(" (edited elsewhere)");
            edit.idea.updatedAt = edit.idea.updatedAt.addSecs(1);
            deliver(zoneFolder, edit);
            head = edit;
        }
        hundredNew.push_back(pass());
    }

    // Ideas the passes above left alone, each edited from its head on two other
    // machines that never saw each other's edit.
    std::vector<double> forked;
    if (forks) {
        const QUuid firstMachine = Uuid::create();
        const QUuid secondMachine = Uuid::create();
        for (int run = 0; run < runs; ++run) {
            for (int i = 0; i < forkedIdeas; ++i) {
                const IdeaRevision &head = heads.at((ideaCount / 2 + run * forkedIdeas + i) % heads.size());
                for (const auto &[machine, edit] :
                     {std::pair{firstMachine, QStringLiteral(" (edited on one)")},
                      std::pair{secondMachine, QStringLiteral(" (edited on another)")}}) {
                    IdeaRevision revision{Uuid::create(), machine, {head.id}, head.idea};
                    revision.idea.text += edit;
                    revision.idea.updatedAt = revision.idea.updatedAt.addSecs(1);
                    deliver(zoneFolder, revision);
                }
            }
            const qsizetype before = (*store)->sharedIdeas().size();
            forked.push_back(pass());
            // Each fork settles: the idea keeps one text, the other becomes an idea beside it.
            if ((*store)->sharedIdeas().size() != before + forkedIdeas) {
                fail("the forks did not settle");
            }
        }
    }

    std::printf("first pass after launch (journal load, %lld record files read): %.1f ms\n",
                qlonglong(readsAfterFirst), firstPass);
    std::printf("pass with nothing new: median %.1f ms (record files read again: %lld)\n", median(nothingNew),
                qlonglong(rereads));
    std::printf("pass with %d new revisions: median %.1f ms\n", newRevisions, median(hundredNew));
    std::printf("cold start loading the journal: median %.1f ms\n", median(coldStart));
    if (forks) {
        std::printf("pass settling %d ideas forked on two other machines: median %.1f ms\n", forkedIdeas,
                    median(forked));
    }
    return 0;
}
