// Store timings with 10,000 captures: start-up load, one keystroke (crash copy),
// the first debounced draft write with its list reload, a later one of the same draft, one
// save. Medians of repeated runs.

#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "support/bench_support.h"

#include "platform/uuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::IdleBridge;
using bench::median;

// Shared by the seeding loop and the printed heading, so the two stay in step.
constexpr int captureCount = 10'000;
// Odd, so the median is the figure of one actual run.
constexpr int runs = 15;

// Fills the file once, before any timing; the load loop in main then reopens that same file in
// each run.
void seed(const QString &path) {
    auto context = LarkspurPersistence::openContainer(path);
    if (!context) {
        std::fprintf(stderr, "cannot create the store: %s\n", qPrintable(description(context.error())));
        std::exit(1);
    }
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < captureCount; ++i) {
        const QDateTime when = base.addSecs(i * 60);
        // The test for 7 comes first, so a multiple of both is archived: 21 is archived, 3 is
        // queued, 1 is saved. Of the 10,000 captures 1,429 end up archived. Only those carry a
        // second status, saved, in the last argument but one; the others leave it empty.
        const CaptureStatus status = i % 7 == 0   ? CaptureStatus::archived
                                     : i % 3 == 0 ? CaptureStatus::queued
                                                  : CaptureStatus::saved;
        (*context)->insert(Capture(
            Uuid::create(), QStringLiteral("Idea number %1: rename the loader and tidy the tests").arg(i),
            QStringLiteral("11111111-1111-1111-1111-111111111111"),
            QStringLiteral("22222222-2222-2222-2222-222222222222"), QStringLiteral("Source"),
            QStringLiteral("Target"), when, when, status,
            status == CaptureStatus::archived ? std::optional(CaptureStatus::saved) : std::nullopt,
            std::nullopt));
    }
    // One save after the loop covers all the inserts, and a failure ends the program before
    // anything is timed.
    if (!(*context)->save()) {
        std::fprintf(stderr, "cannot seed the store\n");
        std::exit(1);
    }
}

// Goes through nanoseconds because elapsed() gives whole milliseconds, too coarse for steps that
// may take a fraction of one.
double elapsedMs(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pebblewright.store"));
    // Keeps the settings in the temporary directory, away from those of the user running the
    // benchmark.
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    seed(path);
    auto bridge = std::make_shared<IdleBridge>();

    std::vector<double> load;
    std::unique_ptr<LarkspurStore> store;
    for (int i = 0; i < runs; ++i) {
        // Drops the previous run's store before the timer starts, so its destruction isn't counted
        // as load time and the file isn't reopened while that store still exists.
        store.reset();
        QElapsedTimer timer;
        timer.start();
        auto context = LarkspurPersistence::openContainer(path);
        auto created = LarkspurStore::create(std::move(*context), bridge, defaults);
        load.push_back(elapsedMs(timer));
        if (!created) {
            std::fprintf(stderr, "cannot open the store\n");
            return 1;
        }
        // The store of the last run is kept, and the editing loop below works on it.
        store = std::move(*created);
    }

    std::vector<double> keystroke;
    std::vector<double> draftWrite;
    std::vector<double> laterDraftWrite;
    std::vector<double> save;
    // The steps of a run depend on their order: the first flush is meant to meet no existing
    // draft, the second one the draft just written, and the save closes the run so that the next
    // can begin with a new draft.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The run number makes the text different each time, so every call brings a real change.
        store->setDraftText(QStringLiteral("a new idea, keystroke %1").arg(i));
        keystroke.push_back(elapsedMs(timer));

        timer.restart();
        store->flushDraft(); // the debounced write: save the draft and rebuild the list
        draftWrite.push_back(elapsedMs(timer));

        // Every later pause while typing rewrites a draft that already exists.
        store->setDraftText(QStringLiteral("a new idea, keystroke %1, more").arg(i));
        // Restarted after the text is set, so the crash copy that goes with a keystroke is left
        // out of this figure.
        timer.restart();
        store->flushDraft();
        laterDraftWrite.push_back(elapsedMs(timer));

        timer.restart();
        // Saves the text set by the second edit, the one ending in "more", which the flush above
        // has already written as a draft.
        store->saveCurrent();
        save.push_back(elapsedMs(timer));
    }

    std::printf("store benchmark, %d captures, median of %d runs\n", captureCount, runs);
    std::printf("  start-up load (open file + first load): %8.2f ms\n", median(load));
    std::printf("  one keystroke (crash copy written):     %8.2f ms\n", median(keystroke));
    std::printf("  debounced draft write + list reload:    %8.2f ms\n", median(draftWrite));
    std::printf("  later draft write + list reload:        %8.2f ms\n", median(laterDraftWrite));
    std::printf("  save of the composer:                   %8.2f ms\n", median(save));
    // Read after all the runs, so the count shows what the editing loop added to the seeded
    // captures. The cast matches the size to the %lld format.
    std::printf("  captures in the store at the end:       %8lld\n",
                static_cast<long long>(store->captures().size()));
    return 0;
}
