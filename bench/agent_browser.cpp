// Medians of the agents window, each from the action to the first painted result, with
// 1,000 sessions for each of Claude Code (session files) and Codex (a stand-in app server):
//   - opening the window to a filled session column,
//   - one keystroke in the search field,
//   - selecting a session whose file holds 2,000 messages.
//
//   bench-agent_browser [runs]      (run it pinned: taskset -c 0,1)

#include "agentbrowser/agent_browser_view.h"
#include "agentbrowser/session_list_column.h"
#include "agents/claude_code_adapter.h"
#include "agents/codex_agent_adapter.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using bench::median;
using bench::writeFile;

// Builds one JSON Lines record of a session file. Even indexes give the user's turns and odd ones
// the assistant's, so a transcript alternates starting with the user. The JSON is joined by hand
// without escaping, so cwd must stay free of quotes and backslashes. The closing newline ends the
// record; without it two messages would run together.
QByteArray sessionLine(int index, const QByteArray &cwd) {
    const QByteArray role = index % 2 == 0 ? "user" : "assistant";
    const QByteArray text = "Message " + QByteArray::number(index) +
                            " about the parser, the cache and the tests that keep them honest; " +
                            QByteArray(120, 'x');
    return "{\"type\":\"" + role + "\",\"cwd\":\"" + cwd + "\",\"uuid\":\"u-" + QByteArray::number(index) +
           "\",\"timestamp\":\"2025-01-02T03:04:05.678Z\",\"message\":{\"role\":\"" + role +
           "\",\"content\":[{\"type\":\"text\",\"text\":\"" + text + "\"}]}}\n";
}

// Spins the event loop until the condition holds; exits when it never does.
void waitFor(const std::function<bool()> &condition, const char *what) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first wait, so a result that is already there costs no
    // turn of the event loop.
    while (!condition()) {
        // Giving up ends the whole process with status 1, so a stalled round never enters a
        // median.
        if (timer.elapsed() > 30000) {
            std::fprintf(stderr, "timed out: %s\n", what);
            std::exit(1);
        }
        // Sleeps in the event loop until something arrives, so the workers get the cores.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// repaint() paints before it returns, while update() would only queue the work, so the time read
// afterwards includes the painting. The caller starts the timer before its action. Dividing
// nanoseconds by 1e6 gives milliseconds.
double elapsedUntilPainted(QWidget &view, QElapsedTimer &timer) {
    view.repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    // Declared before the application, so it is destroyed after it and the folder outlasts
    // everything that reads from it.
    QTemporaryDir scratch;
    // Settings and stars of this run only.
    qputenv("HOME", scratch.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    // A platform chosen by the caller wins. The variable has to be set before QApplication is
    // constructed, because the platform plugin is loaded there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // atoi gives 0 for text that is not a number, and the lower bound turns that into one run, so
    // the medians have at least one sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    // 1,000 Claude Code sessions in 20 projects; the newest one holds 2,000 messages.
    const QString projects = scratch.filePath(QStringLiteral("projects"));
    for (int project = 0; project < 20; ++project) {
        const QByteArray cwd = "/home/ana/project-" + QByteArray::number(project);
        for (int session = 0; session < 50; ++session) {
            QByteArray bytes;
            for (int line = 0; line < 20; ++line) {
                bytes += sessionLine(line, cwd);
            }
            // The folder name is the cwd with its slashes turned into dashes, and the session
            // number is padded to eight digits: project 3, session 7 becomes
            // -home-ana-project-3/00000007.jsonl. File names repeat between projects, so only the
            // full path identifies a session.
            writeFile(projects + QStringLiteral("/-home-ana-project-%1/%2.jsonl")
                                     .arg(project)
                                     .arg(session, 8, 10, QLatin1Char('0')),
                      bytes);
        }
    }
    QByteArray big;
    for (int line = 0; line < 2000; ++line) {
        big += sessionLine(line, "/home/ana/big");
    }
    const QString bigPath = projects + QStringLiteral("/-home-ana-big/big-session.jsonl");
    // Written after the 1,000 ordinary sessions. It has to be among the 50 newest, or the search
    // for its row further down fails.
    writeFile(bigPath, big);
    // A newer short session above it, so selecting the big one replaces another transcript.
    {
        QByteArray newest;
        for (int line = 0; line < 20; ++line) {
            newest += sessionLine(line, "/home/ana/newest");
        }
        writeFile(projects + QStringLiteral("/-home-ana-newest/newest-session.jsonl"), newest);
    }

    // A Codex app server answering with 1,000 tasks.
    QByteArray threads;
    for (int thread = 0; thread < 1000; ++thread) {
        // The comma goes before each entry except the first, which keeps the array valid JSON
        // without a trailing comma.
        threads += (thread ? "," : "") + QByteArray("{\"id\":\"t") + QByteArray::number(thread) +
                   "\",\"preview\":\"Task number " + QByteArray::number(thread) +
                   " on the parser\",\"updatedAt\":1735787045,\"cwd\":\"/home/ana/app\"}";
    }
    // Two replies, one per line, with ids 1 and 2. They are fixed text, so they fit only a client
    // that numbers its requests that way.
    writeFile(scratch.filePath(QStringLiteral("threads.json")),
              "{\"id\":1,\"result\":{}}\n{\"id\":2,\"result\":{\"data\":[" + threads + "]}}\n");
    const QString codex = scratch.filePath(QStringLiteral("codex"));
    // The script swallows three lines of input before it prints both replies, so nothing is
    // answered before the client has sent that much. The exec replaces the shell with the sleep,
    // which keeps the same process alive for five seconds after the answer instead of ending at
    // once.
    writeFile(codex, "#!/bin/sh\nhead -n 3 > /dev/null\ncat '" +
                         scratch.filePath(QStringLiteral("threads.json")).toUtf8() + "'\nexec sleep 5\n");
    QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    AgentRecord claude;
    claude.id = QStringLiteral("claude");
    claude.displayName = QStringLiteral("Claude Code");
    claude.capabilities = {AgentRecord::Capability::detect, AgentRecord::Capability::session,
                           AgentRecord::Capability::chat};
    // Copied for its capabilities; only the id and the name differ.
    AgentRecord codexRecord = claude;
    codexRecord.id = QStringLiteral("codex");
    codexRecord.displayName = QStringLiteral("Codex");
    const std::vector<AgentRecord> records{claude, codexRecord};
    // Each call builds new adapters and a new service, so no round starts with objects left over
    // from the one before. The records are captured by value in the inner lambda, which gives each
    // view its own copy.
    const auto makeView = [&] {
        return std::make_unique<AgentBrowserView>(
            AgentService({std::make_shared<ClaudeCodeAdapter>(projects),
                          std::make_shared<CodexAgentAdapter>(codex, CodexAgentAdapter::defaultTimeout)}),
            [records]() -> QCoro::Task<std::vector<AgentRecord>> { co_return records; });
    };

    // The adapter's own share of opening: listing the newest 50 of the 1,000 files.
    std::vector<double> listing;
    // The bound is inclusive: 15 runs make 16 rounds, and round 0 is left out of the samples.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto sessions = ClaudeCodeAdapter::readSessions(projects, 50);
        if (!sessions || sessions->size() != 50) {
            std::fprintf(stderr, "listing failed\n");
            return 1;
        }
        if (run > 0) {
            listing.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    std::vector<double> reading;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The limit of 80 equals the message count awaited after selecting this session below, so
        // this figure can be set against the selection time.
        const auto messages = ClaudeCodeAdapter::readMessages(bigPath, 80);
        if (!messages || messages->size() != 80) {
            std::fprintf(stderr, "reading failed\n");
            return 1;
        }
        if (run > 0) {
            reading.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    std::vector<double> opening, keystroke, selecting;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The timer is already running, so building the adapters, the service and the view counts
        // as part of opening.
        auto view = makeView();
        view->resize(900, 620);
        view->show();
        QListWidget *list = view->sessionColumn()->list();
        // Both agents offer 1,000 sessions or more, yet 50 rows are the full column here.
        waitFor([&] { return list->count() == 50; }, "session column");
        const double opened = elapsedUntilPainted(*view, timer);
        // The opening time is already taken. Waiting here keeps the first transcript's loading out
        // of the keystroke measured next.
        waitFor([&] { return !view->state().loadingMessages(); }, "first transcript");

        timer.restart();
        // The letter p occurs in every generated session and task, in the word parser, so the list
        // should keep its 50 rows. This times a filter pass that has to keep everything.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
        QApplication::sendEvent(view->sessionColumn()->searchField(), &press);
        const double typed = elapsedUntilPainted(*view, timer);
        if (list->count() != 50) {
            std::fprintf(stderr, "the search narrowed wrongly: %d rows\n", int(list->count()));
            return 1;
        }
        // Puts the unfiltered list back before the row of the big session is looked up.
        view->state().clearSearch();

        // Finds the row by file path, since titles can repeat. This relies on list rows and
        // visibleSessions() having the same order, as the row found in one is used to index the
        // other.
        const int bigRow = [&] {
            for (int row = 0; row < list->count(); ++row) {
                if (view->state().visibleSessions().at(row).locator == bigPath) {
                    return row;
                }
            }
            return -1;
        }();
        if (bigRow < 0) {
            std::fprintf(stderr, "the big session is not listed\n");
            return 1;
        }
        timer.restart();
        // Emitting the signal runs the connected handlers as a click would, without computing
        // mouse coordinates. It does not by itself change the list's current row.
        Q_EMIT list->itemClicked(list->item(bigRow));
        // The other generated session files hold 20 lines each, so 80 messages cannot be left over
        // from a previous transcript. The loading flag must also have dropped before the time is
        // taken.
        waitFor([&] { return view->state().messages().size() == 80 && !view->state().loadingMessages(); },
                "big transcript");
        const double selected = elapsedUntilPainted(*view, timer);
        // The first round warms the page cache and the thread pools.
        if (run > 0) {
            opening.push_back(opened);
            keystroke.push_back(typed);
            selecting.push_back(selected);
        }
    }
    std::printf("agents window, 1000 sessions per agent, %d runs:\n", runs);
    std::printf("  open to a filled session column:        median %.1f ms (target < 100)\n", median(opening));
    std::printf("    of which Claude Code lists its files:  median %.1f ms\n", median(listing));
    std::printf("  one search keystroke:                   median %.1f ms (target < 100)\n",
                median(keystroke));
    std::printf("  select a 2,000-message session:         median %.1f ms (target < 100)\n",
                median(selecting));
    std::printf("    of which Claude Code reads the last 80: median %.1f ms\n", median(reading));
    return 0;
}
