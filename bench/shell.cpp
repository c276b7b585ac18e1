// Start-up of the application shell: time from building the delegate to the
// event loop and to the end of the store's bootstrap, with an empty store and
// with 10,000 captures; resident memory after start-up and after opening every
// window; CPU time and event-loop wake-ups over 10 s of idling.
#include "platform/uuid.h"
#include "shell/app_delegate.h"
#include "store/capture.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "store/persistence_error.h"
#include "support/bench_support.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using bench::median;

// An odd count makes the median the figure of one real run, not the mean of two.
constexpr int runs = 5;

// Drops the six characters of the label, trims the padding and takes the first word, so "VmRSS:
// 51200 kB" gives 51200. An unreadable file or a missing line gives -1.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// User plus system time of the whole process, all threads included, since it started; only the
// difference between two calls says something about an interval.
double cpuSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes to the default store path, which depends on the environment main sets up, so it must run
// after the redirection there. Captures lie one minute apart starting 30 days ago: 10,000 of them
// span just under seven days, so none is dated in the future. Every third one, beginning with the
// first, is queued.
void seed(int count) {
    auto context = LarkspurPersistence::openContainer(LarkspurPersistence::defaultFilePath());
    if (!context) {
        std::fprintf(stderr, "cannot create the store: %s\n", qPrintable(description(context.error())));
        std::exit(1);
    }
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < count; ++i) {
        const QDateTime when = base.addSecs(i * 60);
        (*context)->insert(
            Capture(Uuid::create(), QStringLiteral("Idea %1: tidy the loader and its tests").arg(i),
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, when, when,
                    i % 3 == 0 ? CaptureStatus::queued : CaptureStatus::saved, std::nullopt, std::nullopt));
    }
    if (!(*context)->save()) {
        std::fprintf(stderr, "cannot seed the store\n");
        std::exit(1);
    }
}

// Starts from the standard services and replaces two: a quit request does nothing, so the delegate
// can't end the benchmark through it, and a critical alert prints its text and exits with status 1
// where nobody is there to answer it.
ShellServices benchServices() {
    ShellServices services = ShellServices::standard();
    services.quitApplication = [] {};
    services.presentCriticalAlert = [](const QString &message, const QString &informative, const QString &) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(message), qPrintable(informative));
        std::exit(1);
    };
    return services;
}

// Both figures count from the same start, so the second includes the first.
struct StartUp {
    double toEventLoopMs;
    double toBootstrappedMs;
};

// The delegate is handed back through the reference so that it outlives the measurement; the
// caller decides when to call applicationWillTerminate.
StartUp startOnce(std::unique_ptr<AppDelegate> &delegate) {
    QElapsedTimer timer;
    timer.start();
    delegate = std::make_unique<AppDelegate>(benchServices(), QStringList{QStringLiteral("pebblewright")});
    // The signal may arrive during the two launch calls, before the loop runs. Quitting a loop
    // that isn't running has no effect, so without this flag exec() would then sit until the
    // timeout. For the same reason the connection is made before launching.
    bool bootstrapped = false;
    QEventLoop loop;
    QObject::connect(delegate.get(), &AppDelegate::bootstrapFinished, &loop, [&] {
        bootstrapped = true;
        loop.quit();
    });
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    const double toEventLoop = double(timer.nsecsElapsed()) / 1e6;
    if (!bootstrapped) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return {toEventLoop, double(timer.nsecsElapsed()) / 1e6};
}

void measureStartUp(const char *label) {
    std::vector<double> toLoop;
    std::vector<double> toBootstrap;
    for (int i = 0; i < runs; ++i) {
        // Each run gets a new delegate, terminated and destroyed before the next one starts;
        // neither step is timed.
        std::unique_ptr<AppDelegate> delegate;
        const StartUp result = startOnce(delegate);
        toLoop.push_back(result.toEventLoopMs);
        toBootstrap.push_back(result.toBootstrappedMs);
        delegate->applicationWillTerminate();
    }
    std::printf("start-up, %s: %.1f ms to the event loop, %.1f ms to the end of bootstrap (median of %d)\n",
                label, median(toLoop), median(toBootstrap), runs);
}

} // namespace

int main(int argc, char **argv) {
    // Must be set before QApplication is built, which is when the platform plugin is chosen. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    // Points the home and XDG folders into the temporary directory, one subfolder per variable, so
    // that the user's own data and settings stay out of the runs. This has to come before anything
    // looks up a standard path.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray path = home.path().toLocal8Bit() + "/" + name;
        QDir().mkpath(QString::fromLocal8Bit(path));
        qputenv(name, path);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblewright"));
    QApplication::setQuitOnLastWindowClosed(false);
    UserDefaults::standard().setValue(QStringLiteral("Brisklet.firstRunCompleted"), true);

    // The order matters: seed fills the default store for good, so the empty case has to be
    // measured first.
    measureStartUp("empty store");
    seed(10'000);
    measureStartUp("10,000 captures");

    // This delegate stays alive through the memory and idle measurements below.
    std::unique_ptr<AppDelegate> delegate;
    startOnce(delegate);
    std::printf("resident memory after start-up (10,000 captures): %ld KiB\n", residentKiB());
    delegate->showInbox();
    delegate->showAgents();
    delegate->showSettings();
    delegate->showFirstRun();
    delegate->showCapturePanel();
    // Half a second of event processing lets the new windows handle their pending events before
    // memory is read.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("resident memory after opening every window: %ld KiB\n", residentKiB());

    // Counting starts only after the windows have settled, so the work of opening them isn't taken
    // for idle activity.
    int wakeUps = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [&] { ++wakeUps; });
    const double cpuBefore = cpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(10'000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("idle 10 s: %.3f s CPU, %d event-loop wake-ups (one is the benchmark's own timer)\n",
                cpuSeconds() - cpuBefore, wakeUps);
    delegate->applicationWillTerminate();
    return 0;
}
