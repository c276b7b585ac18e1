// Medians of the agents layer's blocking reads:
//   - listing 1,000 Claude Code sessions (1,000 files of about 50 lines),
//   - reading the last 80 messages of a 10 MB session file,
//   - discovery with every catalog agent present and answering "--version" at once.
//
//   bench-agents [runs]

#include "agents/agent_discovery.h"
#include "agents/claude_code_adapter.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using bench::median;
using bench::writeFile;

using Clock = std::chrono::steady_clock;

// Calls work runs + 1 times and takes the median of all but the first. Work returns nothing, so it
// has to report a failure itself; the callers here end the process, which keeps a failed read from
// counting as a fast one.
double medianMilliseconds(int runs, const std::function<void()> &work) {
    work(); // warm the page cache and the thread pools
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times);
}

// Even indexes are the user's and odd ones the assistant's. The 180 filler characters bring a
// record to a few hundred bytes. Nothing is escaped, so cwd must not contain quotes or
// backslashes.
QByteArray sessionLine(int index, const QByteArray &cwd) {
    const QByteArray role = index % 2 == 0 ? "user" : "assistant";
    QByteArray text = "Line " + QByteArray::number(index) +
                      " of the conversation about the parser, the cache and "
                      "the tests that keep them honest; ";
    text += QByteArray(180, 'x');
    return "{\"type\":\"" + role + "\",\"cwd\":\"" + cwd + "\",\"sessionId\":\"s\",\"uuid\":\"u-" +
           QByteArray::number(index) +
           "\",\"timestamp\":\"2025-01-02T03:04:05.678Z\",\"message\":{\"role\":\"" + role +
           "\",\"content\":[{\"type\":\"text\",\"text\":\"" + text + "\"}]}}\n";
}

// The mode is set after writing, once the file exists. Without the owner's execute bit the script
// could not be started as a program.
void writeScript(const QString &path, const QByteArray &body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // An argument that is not a number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir scratch;

    // 1,000 sessions in 20 projects.
    const QString projects = scratch.filePath(QStringLiteral("projects"));
    for (int project = 0; project < 20; ++project) {
        const QByteArray cwd = "/home/ana/project-" + QByteArray::number(project);
        const QString folder = projects + QStringLiteral("/-home-ana-project-%1").arg(project);
        for (int session = 0; session < 50; ++session) {
            // The summary line and the 49 messages after it make the 50 lines per file that the
            // report names.
            QByteArray bytes = "{\"type\":\"summary\",\"summary\":\"A session\"}\n";
            for (int line = 0; line < 49; ++line) {
                bytes += sessionLine(line, cwd);
            }
            writeFile(folder + QStringLiteral("/%1.jsonl").arg(session, 8, 10, QLatin1Char('0')), bytes);
        }
    }
    const double listing = medianMilliseconds(runs, [&] {
        // Asks for 50 of 1,000, so the time covers choosing the newest sessions and not only
        // reading 50 files. A shorter list counts as a failure.
        const auto sessions = ClaudeCodeAdapter::readSessions(projects, 50);
        if (!sessions || sessions->size() != 50) {
            std::fprintf(stderr, "listing failed\n");
            std::exit(1);
        }
    });

    // One 10 MB session.
    QByteArray big;
    // The size is tested before each append, so the file ends on a whole record and exceeds
    // 10,485,760 bytes by less than one line.
    for (int line = 0; big.size() < 10 * 1024 * 1024; ++line) {
        big += sessionLine(line, "/home/ana/big");
    }
    const QString bigPath = scratch.filePath(QStringLiteral("big.jsonl"));
    writeFile(bigPath, big);
    const double reading = medianMilliseconds(runs, [&] {
        const auto messages = ClaudeCodeAdapter::readMessages(bigPath, 80);
        if (!messages || messages->size() != 80) {
            std::fprintf(stderr, "reading failed\n");
            std::exit(1);
        }
    });
    // Reading everything is repeated less often: 15 runs become 5, and the floor of 3 still leaves
    // a real middle value when few runs are asked for.
    const double readingAll = medianMilliseconds(std::max(3, runs / 3), [&] {
        // The limit only has to exceed the number of messages. Each line is longer than 180 bytes,
        // so the file holds fewer than 60,000, far below 1 << 30.
        const auto messages = ClaudeCodeAdapter::readMessages(bigPath, 1 << 30);
        if (!messages || messages->isEmpty()) {
            std::exit(1);
        }
    });

    // Every agent of the catalog present, each answering at once.
    AgentDiscovery::Places places;
    // Home, system root and application folder all point into the scratch folder, so the agents
    // installed on the machine do not alter the count expected below.
    places.home = scratch.filePath(QStringLiteral("home"));
    places.systemRoot = scratch.filePath(QStringLiteral("root"));
    places.applicationFolders = {scratch.filePath(QStringLiteral("applications"))};
    for (const char *program : {"codex", "claude", "opencode", "hermes", "pi", "grok", "agy"}) {
        // The script ignores its arguments and prints a line such as "codex 1.0.0", so asking for
        // the version costs little more than starting a shell.
        writeScript(places.home + QStringLiteral("/.local/bin/") + QLatin1String(program),
                    "echo '" + QByteArray(program) + " 1.0.0'");
    }
    QDir().mkpath(places.home + QStringLiteral("/.brisklet"));
    // These agents are represented by a folder alone, with no program to run. The leading slash
    // joins each name to the scratch root, so the real /opt is untouched.
    for (const char *folder : {"/opt/Claude", "/opt/OpenCode", "/opt/cursor"}) {
        QDir().mkpath(places.systemRoot + QLatin1String(folder));
    }
    const double discovery = medianMilliseconds(runs, [&] {
        // Seven scripts, the .brisklet folder and three folders under opt make eleven. Adding an
        // agent above means changing this number and the one in the report.
        if (AgentDiscovery::scan(1.5, places).size() != 11) {
            std::fprintf(stderr, "discovery failed\n");
            std::exit(1);
        }
    });

    std::printf("claude listing, 1000 sessions x 50 lines: median %.1f ms (target < 200)\n", listing);
    std::printf("claude messages, 10 MB file, last 80:     median %.1f ms (target < 100)\n", reading);
    std::printf("claude messages, 10 MB file, all:         median %.1f ms (target < 100)\n", readingAll);
    std::printf("discovery, 11 agents answering at once:   median %.1f ms (target < 50)\n", discovery);
    return 0;
}
