/*
 * Runs CodexBridge against prepared app-server output and checks what it sends, what it returns
 * and how it fails. Most tests load a FakeCodex with output, build a bridge on it and run the
 * bridge's coroutine to its end with runTask. One page of a listing is one run of the executable,
 * so the number of runs shows where a listing stopped. Two tests swap the process for a runner
 * that answers in memory, and the parsing and shortening rules are tested by direct calls.
 */
#include "bridge_fixture.h"
#include "support/run_task.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using Threads = std::expected<QList<WorkContextItem>, CodexBridgeError>;

// Builds the item the bridge should return for a thread with no extra members. Seconds become
// whole milliseconds, so 4000.25 is stored as 4,000,250.
WorkContextItem task(const char *id, const char *title, double recencySeconds) {
    WorkContextItem item;
    item.id = QString::fromUtf8(id);
    item.title = QString::fromUtf8(title);
    item.isAvailable = true;
    item.recency = QDateTime::fromMSecsSinceEpoch(qint64(recencySeconds * 1000), Qt::UTC);
    return item;
}

// Makes the output of one run: the answer to request 1, then the answer to request 2 with the
// threads. Both arguments go in unescaped, so they must already be valid inside JSON.
QByteArray page(const QByteArray &data, const QByteArray &nextCursor = {}) {
    QByteArray line = R"({"id":1,"result":{}})"
                      "\n"
                      R"({"id":2,"result":{"data":[)" +
                      data + "]";
    // Without a cursor the member is left out, which tells the bridge that this is the last page.
    if (!nextCursor.isEmpty()) {
        line += R"(,"nextCursor":")" + nextCursor + "\"";
    }
    return line + "}}\n";
}

// Answers every app-server request in-process with a page that names a new cursor.
class EndlessPagesRunner : public ProcessRunning {
public:
    // Tests read this after the listing; they keep their own shared pointer to the runner for
    // that.
    int runs = 0;
    QCoro::Task<std::expected<ProcessExecutionResult, ProcessRunError>>
    run(const QString &, const QStringList &, const std::optional<QByteArray> &, double) override {
        // Counting first makes the cursors c1, c2, c3 and so on. A repeated one would end the
        // listing with repeatedCursor before the page limit is reached.
        ++runs;
        ProcessExecutionResult result;
        result.exitCode = 0;
        result.standardOutput =
            page(R"({"id":"T)" + QByteArray::number(runs) + "\"}", "c" + QByteArray::number(runs));
        co_return result;
    }
};

} // namespace

// Checks both directions: the exact bytes sent for each page, and one merged list without
// duplicates.
TEST(CodexBridgeListing, SendsTheExactLinesAndMergesTwoPages) {
    FakeCodex codex;
    // The last argument is the number of the run that gets this output, counted from 1.
    codex.setStdoutFixture(QStringLiteral("app-server/list-page-1.jsonl"), 1);
    codex.setStdoutFixture(QStringLiteral("app-server/list-page-2.jsonl"), 2);
    CodexBridge bridge = bridgeFor(codex);
    const Threads threads = runTask(bridge.listThreads());
    ASSERT_TRUE(threads) << threads.error().description().toStdString();

    ASSERT_EQ(codex.calls(), 2);
    // Both runs get the same arguments; the cursor travels in the standard input.
    const QStringList appServer{QStringLiteral("app-server"), QStringLiteral("--stdio")};
    EXPECT_EQ(codex.arguments(1), appServer);
    EXPECT_EQ(codex.arguments(2), appServer);
    EXPECT_EQ(codex.standardInput(1),
              codexFixture(QStringLiteral("app-server/list-request-first-page.jsonl")));
    // The cursor " page/2\n" goes out trimmed.
    EXPECT_EQ(codex.standardInput(2), codexFixture(QStringLiteral("app-server/list-request-cursor.jsonl")));

    // The one thread here with a directory, a project and a pin, which shows that these members
    // are carried over.
    WorkContextItem b = task("B", "Named task", 300);
    b.projectDirectory = QStringLiteral("/work/b");
    b.projectID = QStringLiteral("p-1");
    b.isPinned = true;
    // The order is newest first across both pages, not page by page.
    const QList<WorkContextItem> expected{
        task("D", "Newest", 4000.25),
        task("A", "Fix the build", 300), // equal recency: ascending id
        b,                               // the first B stands, not the later one
        task("E", "Untitled task", 100.5),
        task("C", "Untitled task", 0),
    };
    EXPECT_EQ(*threads, expected);
}

// A listing is all or nothing: a fault on a later page also discards the threads already read.
TEST(CodexBridgeListing, FailsWholeOnErrors) {
    struct Case {
        const char *name;
        QList<QByteArray> pages;
        int exitCode;
        QByteArray standardError;
        CodexBridgeError expected;
        // The number of runs expected, which shows that no further page was requested after the
        // failure.
        int children;
    };
    const QByteArray good = page(R"({"id":"A"})");
    // White space in messages is folded, so "  bad\n  request " becomes "bad request", and a blank
    // message becomes "Unknown error". An error under id 7 counts although the listing's answers
    // have ids 1 and 2. The cursor " same " equals "same" once trimmed, so there is no third run.
    // From the error output, the text is taken from the "Error:" line on, with its lines joined by
    // spaces.
    const Case cases[] = {
        {"rpc error on initialize",
         {R"({"id":1,"error":{"code":-32600,"message":"  bad\n  request "}})"
          "\n" +
          good},
         0,
         {},
         CodexBridgeError::rpc(-32600, QStringLiteral("bad request")),
         1},
        {"blank rpc message",
         {R"({"id":7,"error":{"code":5,"message":" \n "}})"
          "\n"},
         0,
         {},
         CodexBridgeError::rpc(5, QStringLiteral("Unknown error")),
         1},
        {"rpc error on a later page",
         {page(R"({"id":"A"})", "next"), R"({"id":2,"error":{"code":1,"message":"x"}})"},
         0,
         {},
         CodexBridgeError::rpc(1, QStringLiteral("x")),
         2},
        {"no initialize response",
         {R"({"id":2,"result":{"data":[]}})"
          "\n"},
         0,
         {},
         CodexBridgeError::invalidResponse(),
         1},
        {"error without message",
         {R"({"id":1,"result":{}})"
          "\n"
          R"({"id":2,"error":{"code":3}})"
          "\n"},
         0,
         {},
         CodexBridgeError::invalidResponse(),
         1},
        {"thread without id", {page(R"({"name":"x"})")}, 0, {}, CodexBridgeError::invalidResponse(), 1},
        {"not utf-8", {good + "\xff\xfe\n"}, 0, {}, CodexBridgeError::invalidResponse(), 1},
        {"repeated cursor",
         {page(R"({"id":"A"})", "same"), page(R"({"id":"B"})", " same ")},
         0,
         {},
         CodexBridgeError::repeatedCursor(),
         2},
        {"exit code",
         {good},
         3,
         "starting\nError: boom\nwhile listing\n",
         CodexBridgeError::processFailed(3, QStringLiteral("Error: boom while listing")),
         1},
        {"exit code without error output",
         {good},
         3,
         {},
         CodexBridgeError::processFailed(3, QStringLiteral("Codex app-server failed.")),
         1},
    };
    for (const auto &c : cases) {
        FakeCodex codex;
        for (int i = 0; i < c.pages.size(); ++i) {
            // Pages are stored from 0 and runs are counted from 1.
            codex.setStdout(c.pages.at(i), i + 1);
        }
        // An exit code other than 0 outweighs good output: the "exit code" cases print a valid
        // page and still fail.
        codex.setExitCode(c.exitCode);
        codex.setStderr(c.standardError);
        CodexBridge bridge = bridgeFor(codex);
        const Threads threads = runTask(bridge.listThreads());
        // Must stop the test here, since error() may not be called on a result that holds a value.
        ASSERT_FALSE(threads) << c.name;
        EXPECT_EQ(threads.error(), c.expected)
            << c.name << ": " << threads.error().description().toStdString();
        EXPECT_EQ(codex.calls(), c.children) << c.name;
    }
}

// The child never answers, so the limit of 0.5 seconds ends it. The error carries the name of the
// operation, from which the description is formed.
TEST(CodexBridgeListing, TimedOutChildNamesTheOperation) {
    FakeCodex codex;
    codex.setHangs();
    CodexBridge bridge = bridgeFor(codex, 0.5);
    const Threads threads = runTask(bridge.listThreads());
    ASSERT_FALSE(threads);
    EXPECT_EQ(threads.error(), CodexBridgeError::timedOut(QStringLiteral("Loading Codex tasks")));
    EXPECT_EQ(threads.error().description(), QStringLiteral("Loading Codex tasks timed out."));
}

// The resolver's error comes back as it is, and the count of 0 shows that no process was started.
TEST(CodexBridgeListing, ResolverFailureEndsTheListingUnchanged) {
    auto runner = std::make_shared<EndlessPagesRunner>();
    CodexBridge bridge(runner, [] {
        return std::expected<QString, CodexBridgeError>(
            std::unexpected(CodexBridgeError::executableNotFound()));
    });
    EXPECT_EQ(runTask(bridge.listThreads()),
              Threads(std::unexpected(CodexBridgeError::executableNotFound())));
    EXPECT_EQ(runner->runs, 0);
}

// Cursors that keep changing would otherwise make the listing endless. The limit gives an error
// and not the 1000 pages read, and there is no run 1001.
TEST(CodexBridgeListing, StopsAfterAThousandPages) {
    auto runner = std::make_shared<EndlessPagesRunner>();
    // The path is never executed, because this runner ignores its arguments.
    CodexBridge bridge(runner,
                       [] { return std::expected<QString, CodexBridgeError>(QStringLiteral("/bin/codex")); });
    EXPECT_EQ(runTask(bridge.listThreads()), Threads(std::unexpected(CodexBridgeError::tooManyPages())));
    EXPECT_EQ(runner->runs, 1000);
}

// Calls the parser directly, as the cases concern the text of one output and need no process.
TEST(CodexBridgeListing, ReadsResponsesTheWayTheAppServerWritesThem) {
    struct Case {
        const char *name;
        QByteArray output;
        std::optional<QStringList> ids; // none: invalidResponse
    };
    // The last answer with id 2 counts, even when it has no result and so makes the output
    // invalid. Errors are passed over when their id is missing, null or a string. The "separators"
    // case puts U+2028 in front and vertical tabs in place of line feeds, and both work as line
    // breaks. One member of the wrong type rejects the whole list.
    const Case cases[] = {
        {"later id-2 replaces earlier",
         page(R"({"id":"old"})") + R"({"id":2,"result":{"data":[{"id":"new"}]}})"
                                   "\n",
         QStringList{QStringLiteral("new")}},
        {"later id-2 without result clears",
         page(R"({"id":"A"})") + R"({"id":2})"
                                 "\n",
         std::nullopt},
        {"error without id is passed over",
         R"({"error":{"code":1,"message":"x"}})"
         "\n"
         R"({"id":null,"error":{"code":1,"message":"x"}})"
         "\n" +
             page(R"({"id":"A"})"),
         QStringList{QStringLiteral("A")}},
        {"string id is passed over",
         R"({"id":"1","error":{"code":1,"message":"x"}})"
         "\n" +
             page(R"({"id":"A"})"),
         QStringList{QStringLiteral("A")}},
        {"separators", "\xe2\x80\xa8" + page(R"({"id":"A"})").replace('\n', "\x0b"),
         QStringList{QStringLiteral("A")}},
        {"empty output", {}, std::nullopt},
        {"wrong member type", page(R"({"id":"A","isPinned":"yes"})"), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parsed = CodexBridge::parseThreadList(c.output);
        if (!c.ids) {
            ASSERT_FALSE(parsed) << c.name;
            EXPECT_EQ(parsed.error(), CodexBridgeError::invalidResponse()) << c.name;
            continue;
        }
        ASSERT_TRUE(parsed) << c.name;
        QStringList ids;
        for (const auto &thread : parsed->threads) {
            ids.append(thread.id);
        }
        EXPECT_EQ(ids, *c.ids) << c.name;
    }
}

// The limit is 240 characters with the dots included.
TEST(CodexBridgeListing, ShortensLongRpcMessages) {
    // The four white-space characters fold into one space, leaving 150 + 1 + 149 = 300 characters.
    // The cut keeps 150 + 1 + 86 = 237, and the three dots bring it to 240.
    const QString words =
        QString(150, QLatin1Char('a')) + QStringLiteral(" \n\t ") + QString(149, QLatin1Char('b'));
    EXPECT_EQ(CodexBridge::compactRPCMessage(words), QString(150, QLatin1Char('a')) + QLatin1Char(' ') +
                                                         QString(86, QLatin1Char('b')) +
                                                         QStringLiteral("..."));
    // Exactly 240 characters pass unchanged, without dots.
    const QString exact = QString(240, QLatin1Char('c'));
    EXPECT_EQ(CodexBridge::compactRPCMessage(exact), exact);
}

// The answer must be found among other lines of output, and the request must match the fixture
// byte for byte.
TEST(CodexBridgeUsage, PicksTheUsageResponseOutOfNoisyOutput) {
    FakeCodex codex;
    codex.setStdoutFixture(QStringLiteral("app-server/usage-noisy.jsonl"));
    CodexBridge bridge = bridgeFor(codex);
    const auto usage = runTask(bridge.readUsage());
    ASSERT_TRUE(usage) << usage.error().description().toStdString();
    EXPECT_EQ(codex.arguments(1), (QStringList{QStringLiteral("app-server"), QStringLiteral("--stdio")}));
    EXPECT_EQ(codex.standardInput(1), codexFixture(QStringLiteral("app-server/usage-request.jsonl")));
    // The second window has no third value, which is reported as none and does not spoil the rest.
    const CodexUsageSnapshot expected{CodexUsageWindow{42.5, 300, 1767225600.0},
                                      CodexUsageWindow{7, 10080, std::nullopt}};
    EXPECT_EQ(*usage, expected);
}

// Unlike a listing, reading the usage does not tell failures apart: a bad exit code and a time-out
// both give invalidResponse.
TEST(CodexBridgeUsage, ReportsEveryFailureAsInvalidResponse) {
    struct Case {
        const char *name;
        QByteArray output;
        int exitCode;
        bool hang;
    };
    // The "failed exit" case uses the output that succeeds in the test above, so its exit code of
    // 1 is the sole reason to fail.
    const Case cases[] = {
        {"out of range", codexFixture(QStringLiteral("app-server/usage-out-of-range.jsonl")), 0, false},
        {"failed exit", codexFixture(QStringLiteral("app-server/usage-noisy.jsonl")), 1, false},
        {"empty output", {}, 0, false},
        {"time-out", {}, 0, true},
    };
    for (const auto &c : cases) {
        FakeCodex codex;
        codex.setStdout(c.output);
        codex.setExitCode(c.exitCode);
        if (c.hang) {
            codex.setHangs();
        }
        // A time-out is itself invalidResponse: only the hanging child gets the short
        // limit, so the other cases cannot pass by timing out.
        CodexBridge bridge = bridgeFor(codex, c.hang ? 0.5 : 5.0);
        const auto usage = runTask(bridge.readUsage());
        ASSERT_FALSE(usage) << c.name;
        EXPECT_EQ(usage.error(), CodexBridgeError::invalidResponse()) << c.name;
    }
}
