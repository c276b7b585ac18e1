// Times the inbox with 10,000 ideas: opening the window, one search keystroke and a
// layout switch. Run: bench-inbox [ideas]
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

#include <cstdio>

namespace {

// Codex is not part of this measurement: no tasks, every delivery refused.
class IdleBridge : public CodexBridging {
public:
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

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir scratch;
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
    LarkspurStore &store = **created;

    QList<SharedIdea> ideas;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-count);
    for (int i = 0; i < count; ++i) {
        const QDateTime at = start.addSecs(i);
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
    InboxWindowController controller(InboxView::factory(store, services));
    auto &view = *qobject_cast<InboxView *>(controller.window()->rootView());
    controller.window()->resize(1040, 680);
    controller.showWindow();
    settle();
    std::printf("open inbox: %.1f ms (%lld ideas listed)\n", milliseconds(timer),
                static_cast<long long>(view.state().visibleCaptures().size()));

    QLineEdit *search = view.searchField();
    double worst = 0;
    double total = 0;
    const QString query = QStringLiteral("item 42");
    for (const QChar c : query) {
        timer.restart();
        search->setText(search->text() + c);
        settle();
        const double elapsed = milliseconds(timer);
        worst = std::max(worst, elapsed);
        total += elapsed;
    }
    std::printf("search keystroke: %.1f ms average, %.1f ms worst (%lld listed)\n", total / query.size(),
                worst, static_cast<long long>(view.state().visibleCaptures().size()));
    timer.restart();
    search->clear();
    settle();
    std::printf("clear search: %.1f ms\n", milliseconds(timer));

    for (const InboxLayout layout : {InboxLayout::sidebar, InboxLayout::bottom, InboxLayout::three}) {
        timer.restart();
        view.state().setLayout(layout);
        settle();
        std::printf("switch layout to %s: %.1f ms\n", qPrintable(InboxLayouts::rawValue(layout)),
                    milliseconds(timer));
    }
    return 0;
}
