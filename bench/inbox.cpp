// Times the inbox with 10,000 ideas: opening the window, search keystrokes (the first one,
// which is the first search, apart), clearing the search and a layout switch.
// Run: bench-inbox [ideas]
#include "inbox/inbox_services.h"
#include "inbox/inbox_view.h"
#include "platform/user_defaults.h"
#include "shell/window_controllers.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Codex is not part of this measurement: no tasks, every delivery refused.
class IdleBridge : public CodexBridging {
public:
    // An empty list is a success, so the store sees a working Codex without tasks and not a
    // connection error.
    QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> listThreads() override {
        co_return QList<WorkContextItem>{};
    }
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &, const QString &) override {
        co_return QueueDeliveryOutcome::failed(std::nullopt, QStringLiteral("The message is empty."));
    }
};

double milliseconds(const QElapsedTimer &timer) {
    return timer.nsecsElapsed() / 1e6;
}

// processEvents() handles what is pending and returns without waiting for more. Handling one event
// can post others, such as a layout request followed by a paint, so several passes let that chain
// run through inside the measured time.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char *argv[]) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Text that is not a number gives 0, which runs the benchmark on an empty inbox.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir scratch;
    // Redirects the standard settings to the scratch folder before the store is given them, so the
    // user's own settings take no part in the run.
    UserDefaults::resetStandard(scratch.filePath(QStringLiteral("settings.conf")));
    auto context = LarkspurPersistence::openContainer(scratch.filePath(QStringLiteral("bench.sqlite")));
    if (!context) {
        std::fprintf(stderr, "cannot open the store\n");
        return 1;
    }
    auto created =
        LarkspurStore::create(std::move(*context), std::make_shared<IdleBridge>(), UserDefaults::standard());
    if (!created) {
        std::fprintf(stderr, "cannot create the store\n");
        return 1;
    }
    // The first star unwraps the result and the second the pointer inside it. The store stays
    // owned by created, which is declared before the window controller and therefore outlives it.
    LarkspurStore &store = **created;

    QList<SharedIdea> ideas;
    // Starting count seconds back gives each idea its own second, with the last one a second
    // before now. No idea is dated in the future.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-count);
    for (int i = 0; i < count; ++i) {
        const QDateTime at = start.addSecs(i);
        // The texts decide how much each search finds. Of 10,000 ideas, "item 42" occurs in 103
        // (42, 139, 236 and so on), while "release notes" occurs in all. The last field is true
        // for every fiftieth idea, 200 in total.
        ideas.append(
            SharedIdea{QUuid::createUuid(),
                       QStringLiteral("Idea %1: tidy the release notes and check item %2").arg(i).arg(i % 97),
                       at, at, i % 50 == 0});
    }
    QElapsedTimer timer;
    timer.start();
    if (!store.applySharedIdeas(ideas)) {
        std::fprintf(stderr, "cannot seed the ideas\n");
        return 1;
    }
    std::printf("seeded %d ideas in %.1f ms\n", count, milliseconds(timer));

    InboxServices services; // no usage reads, no clipboard, no desktop
    timer.restart();
    // The timer is already running, so opening covers building the view, showing the window and
    // the event passes after it.
    InboxWindowController controller(InboxView::factory(store, services));
    auto &view = *qobject_cast<InboxView *>(controller.window()->rootView());
    controller.window()->resize(1040, 680);
    controller.showWindow();
    settle();
    std::printf("open inbox: %.1f ms (%lld ideas listed)\n", milliseconds(timer),
                static_cast<long long>(view.state().visibleCaptures().size()));

    // One keystroke, end to end: the field's edit, the store's and the inbox's filtering, the
    // list model's update and the list view laying out and painting what changed.
    QLineEdit *search = view.searchField();
    std::vector<double> keystrokes;
    QString slowest;
    // Replaces the whole text, which signals the change as typing does, and times it together with
    // the events that follow. The time is stored before the maximum is looked up, so that scan is
    // not measured and the list is never empty. On a tie the later keystroke is named.
    const auto press = [&](const QString &text) {
        const QString before = search->text();
        timer.restart();
        search->setText(text);
        settle();
        keystrokes.push_back(milliseconds(timer));
        if (keystrokes.back() >= *std::max_element(keystrokes.cbegin(), keystrokes.cend())) {
            slowest = QStringLiteral("\"%1\" -> \"%2\"").arg(before, text);
        }
    };
    // The queries have 7, 13 and 7 characters. Each is typed and then deleted one character at a
    // time, so a round makes 54 keystrokes and three rounds make 162.
    const QStringList queries{QStringLiteral("item 42"), QStringLiteral("release notes"),
                              QStringLiteral("idea 99")};
    for (int round = 0; round < 3; ++round) {
        for (const QString &query : queries) {
            for (qsizetype typed = 1; typed <= query.size(); ++typed) {
                press(query.left(typed));
            }
            for (qsizetype typed = query.size() - 1; typed >= 0; --typed) { // backspace to empty
                press(query.left(typed));
            }
        }
    }
    // Has to be read before the sort below, which puts the times in order of size and loses the
    // order of typing.
    const double first = keystrokes.front();
    double total = 0;
    for (const double elapsed : keystrokes) {
        total += elapsed;
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    // After sorting, the last element is the worst. With an even count, index size / 2 is the
    // upper of the two middle values.
    std::printf("search keystroke: %.1f ms average, %.1f ms median, %.1f ms worst over %zu keystrokes\n",
                total / double(keystrokes.size()), keystrokes[keystrokes.size() / 2], keystrokes.back(),
                keystrokes.size());
    std::printf("slowest keystroke: %s\n", qPrintable(slowest));
    std::printf("first keystroke: %.1f ms\n", first);
    // The narrowed list is settled before the timer restarts, so the next figure covers only the
    // way back from few rows to all of them.
    search->setText(QStringLiteral("item 42"));
    settle();
    timer.restart();
    search->clear();
    settle();
    std::printf("clear search: %.1f ms\n", milliseconds(timer));

    // Each switch starts from the layout the previous one left, so the order of this list is part
    // of what is measured.
    for (const InboxLayout layout : {InboxLayout::sidebar, InboxLayout::bottom, InboxLayout::three}) {
        timer.restart();
        view.state().setLayout(layout);
        settle();
        std::printf("switch layout to %s: %.1f ms\n", qPrintable(InboxLayouts::rawValue(layout)),
                    milliseconds(timer));
    }
    return 0;
}
