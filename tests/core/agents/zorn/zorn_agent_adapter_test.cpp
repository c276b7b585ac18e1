/*
 * Runs the Zorn adapter against session files in a temporary home and a fake bridge on this
 * machine, and checks how the two sources merge into one session list. The files give the
 * sessions, titles and folders; the bridge's pending approvals add a count to titles and bring in
 * sessions the files alone don't list. The token file decides whether the bridge is asked at all,
 * so most tests write it first. Request and connection counts on the fake show when the adapter
 * refused without any traffic.
 */
#include "agents/zorn/zorn_agent_adapter.h"

#include "support/fake_zorn_bridge.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/zorn_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Exactly 24 characters, the shortest length accepted, so left(23) is the longest prefix that must
// be refused.
const QString goodToken = QStringLiteral("abcdefghijklmnopqrstuvwx");
// The suffix a title gets for waiting approvals; arg(2) puts the number 2 in place of %1.
const QString pending = QStringLiteral(" \u00b7 %1 \u4e2a\u5f85\u5ba1");

QStringList titles(const QList<AgentSession> &sessions) {
    QStringList list;
    for (const auto &s : sessions) {
        list.append(s.title);
    }
    return list;
}

class ZornAgentAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        // Fixed UTC times make the order predictable: session-listed is dated 09:01, a minute
        // after the other two logs, and so comes first.
        const QDateTime base(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        ZornFiles::writeLog(m_home.path(), QStringLiteral("--home-ana-app--"),
                            QStringLiteral("session-listed"), {ZornFiles::header()}, base.addSecs(60));
        // Only session-listed gets a cache entry. The session without one shows the fallback title
        // and takes its project from the folder name.
        ZornFiles::writeCache(m_home.path(), QStringLiteral("session-listed"),
                              QStringLiteral("/home/ana/app"), QStringLiteral("Fix the build"));
        ZornFiles::writeLog(m_home.path(), QStringLiteral("--home-ana-app--"),
                            QStringLiteral("session-older"), {ZornFiles::header()}, base);
        // This header names session-listed, and the log isn't listed by itself: without approvals
        // two sessions are expected, not three. It serves as the session that only an approval
        // brings in.
        ZornFiles::writeLog(m_home.path(), QStringLiteral("--home-ana-app--"),
                            QStringLiteral("task-subagent"),
                            {ZornFiles::header(QStringLiteral("session-listed"))}, base);
    }

    // Truncates on opening, so a test can swap the token halfway and leave no trace of the longer
    // one before it.
    void writeToken(const QString &token) const {
        QDir().mkpath(m_home.filePath(QStringLiteral(".brisklet")));
        QFile file(m_home.filePath(QStringLiteral(".brisklet/zorn-bridge.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"token", token}}).toJson());
    }

    // Only the bridge's address varies. The state file comes from the default path, which has to
    // lie in the temporary home for writeToken to have an effect.
    ZornAgentAdapter adapter(const QUrl &base) const {
        return ZornAgentAdapter(std::make_shared<ZornBridgeClient>(
            ZornBridgeClient::Configuration{ZornBridgeClient::defaultStateURL(), base, nullptr}));
    }

    TempHome m_home;
    FakeZornBridge m_bridge;
};

} // namespace

TEST_F(ZornAgentAdapterTest, WithoutAUsableTokenNothingIsListed) {
    // The answer is in place from the start, so the refusals below can't be put down to a bridge
    // with nothing to say.
    m_bridge.answer("/v1/pending",
                    {200, FakeZornBridge::fixture(QStringLiteral("adapter_pending.json")), {}});
    ZornAgentAdapter zorn = adapter(m_bridge.baseURL());
    EXPECT_EQ(zorn.agentID(), QStringLiteral("zorn"));
    EXPECT_EQ(runTask(zorn.listSessions(50)).error(), AgentAdapterError::notFound());
    // One character short. The same adapter object is used before and after the token changes, so
    // the state file has to be read again for each listing.
    writeToken(goodToken.left(23));
    EXPECT_EQ(runTask(zorn.listSessions(50)).error(), AgentAdapterError::notFound());

    writeToken(goodToken);
    ASSERT_TRUE(runTask(zorn.listSessions(50)).has_value());
    // Only the listing with a usable token asked the bridge.
    EXPECT_EQ(m_bridge.connections(), 1);
}

TEST_F(ZornAgentAdapterTest, WithTheBridgeDownTheHostsSessionsKeepTheirTitles) {
    writeToken(goodToken);
    // Listening on port 0 lets the system pick a free port. Its number must be read before
    // close(), and after that a connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();

    const auto sessions = runTask(adapter(base).listSessions(50));
    ASSERT_TRUE(sessions.has_value());
    // A bridge that can't be reached isn't an error for the listing: the sessions from the files
    // come back, just without approval counts.
    ASSERT_EQ(sessions->size(), 2);
    EXPECT_EQ(sessions->at(0),
              (AgentSession{"session-listed", "zorn", "Fix the build",
                            QDateTime(QDate(2026, 3, 1), QTime(9, 1), Qt::UTC),
                            QStringLiteral("/home/ana/app"), std::nullopt, "session-listed"}));
    EXPECT_EQ(sessions->at(1).title, QStringLiteral("Untitled session"));
    // Made from the folder name --home-ana-app-- without its outer dashes, as no cache gives the
    // real path.
    EXPECT_EQ(sessions->at(1).projectPath, QStringLiteral("home-ana-app"));
}

TEST_F(ZornAgentAdapterTest, ApprovalsDecorateTitlesAndAddSessionsKnownOnlyFromThem) {
    writeToken(goodToken);
    m_bridge.answer("/v1/pending",
                    {200, FakeZornBridge::fixture(QStringLiteral("adapter_pending.json")), {}});
    ZornAgentAdapter zorn = adapter(m_bridge.baseURL());

    // The session known only from an approval has no file to date it, so its time is taken during
    // the listing and can only be checked between these two readings.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const auto sessions = runTask(zorn.listSessions(50));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(sessions.has_value());
    // The approvals add up per session: two for session-listed, one for task-subagent. The session
    // with none keeps its bare title, and the approval-only session comes after those from the
    // files.
    EXPECT_EQ(titles(*sessions), (QStringList{QStringLiteral("Fix the build") + pending.arg(2),
                                              QStringLiteral("Untitled session"),
                                              QStringLiteral("Zorn \u4f1a\u8bdd") + pending.arg(1)}));
    const AgentSession &extra = sessions->at(2);
    EXPECT_EQ(extra.id, QStringLiteral("task-subagent"));
    EXPECT_EQ(extra.locator, QStringLiteral("task-subagent"));
    EXPECT_EQ(extra.projectPath, std::nullopt);
    EXPECT_EQ(extra.messageCount, std::nullopt);
    EXPECT_GE(extra.updatedAt, before);
    EXPECT_LE(extra.updatedAt, after);

    // With room for one, only the host's newest session is listed.
    const auto one = runTask(zorn.listSessions(1));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(titles(*one), QStringList{QStringLiteral("Fix the build") + pending.arg(2)});

    // Limit 0 still tests the token and asks the bridge, then lists nothing.
    const qsizetype asked = m_bridge.requests().size();
    const auto none = runTask(zorn.listSessions(0));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(m_bridge.requests().size(), asked + 1);
}

TEST_F(ZornAgentAdapterTest, ApprovalOnlySessionsAreOrderedByTheirCount) {
    writeToken(goodToken);
    // Without the host's session files, approvals are the only source left, so the order seen
    // below comes from them alone.
    QDir(m_home.filePath(QStringLiteral(".zorn"))).removeRecursively();
    m_bridge.answer("/v1/pending",
                    {200, FakeZornBridge::fixture(QStringLiteral("adapter_pending_counts.json")), {}});
    const auto sessions = runTask(adapter(m_bridge.baseURL()).listSessions(50));
    ASSERT_TRUE(sessions.has_value());
    QStringList ids;
    for (const auto &s : *sessions) {
        ids.append(s.id);
    }
    EXPECT_EQ(ids, (QStringList{"session-three", "session-two", "session-one"}));
    EXPECT_EQ(titles(*sessions), (QStringList{QStringLiteral("Zorn \u4f1a\u8bdd") + pending.arg(3),
                                              QStringLiteral("Zorn \u4f1a\u8bdd") + pending.arg(2),
                                              QStringLiteral("Zorn \u4f1a\u8bdd") + pending.arg(1)}));
    // The limit holds for approval-only sessions as well: two of the three are returned.
    EXPECT_EQ(runTask(adapter(m_bridge.baseURL()).listSessions(2))->size(), 2);
}

TEST_F(ZornAgentAdapterTest, SendGoesToTheLocatorWithoutImagesAndMessagesAreUnsupported) {
    writeToken(goodToken);
    m_bridge.answer("/v1/message", {200, FakeZornBridge::fixture(QStringLiteral("ok.json")), {}});
    ZornAgentAdapter zorn = adapter(m_bridge.baseURL());
    // The id and the locator differ on purpose, so the request body shows which of them was used
    // for sending.
    const AgentSession session{
        "shown-id",   "zorn",          "t", QDateTime::currentDateTimeUtc(), std::nullopt,
        std::nullopt, "session-listed"};

    // Reading messages is refused before the bridge is contacted, although a usable token is
    // there.
    EXPECT_EQ(runTask(zorn.messages(session, 80)).error(), AgentAdapterError::unsupported());
    EXPECT_EQ(m_bridge.connections(), 0);

    ASSERT_TRUE(runTask(zorn.send(QStringLiteral("  keep going "), session)).has_value());
    ASSERT_EQ(m_bridge.requests().size(), 1);
    EXPECT_EQ(m_bridge.requests()[0].target, "/v1/message");
    // The text goes out with its surrounding spaces, and no images member is written.
    EXPECT_EQ(QJsonDocument::fromJson(m_bridge.requests()[0].body).object(),
              (QJsonObject{{"sessionId", "session-listed"}, {"text", "  keep going "}}));

    m_bridge.answer("/v1/message", {404, {}, {}});
    // The bridge client's error arrives wrapped as a malformed error that carries its description.
    EXPECT_EQ(runTask(zorn.send(QStringLiteral("x"), session)).error(),
              AgentAdapterError::malformed(QStringLiteral("That Zorn approval is no longer pending.")));
    writeToken(goodToken.left(10));
    EXPECT_EQ(
        runTask(zorn.send(QStringLiteral("x"), session)).error(),
        AgentAdapterError::malformed(QStringLiteral("Zorn bridge plugin is not installed on the Mac.")));
    // Two requests, from the successful send and the one answered with 404. The send with the
    // short token never reached the bridge.
    EXPECT_EQ(m_bridge.requests().size(), 2);
}

TEST_F(ZornAgentAdapterTest, ACacheFileThatIsAPipeIsPassedOverWithoutWaiting) {
    writeToken(goodToken);
    m_bridge.answer("/v1/pending", {200, FakeZornBridge::fixture(QStringLiteral("pending_empty.json")), {}});
    // The session's cache file is a pipe: opening it to read would wait until someone writes.
    const QString cache =
        m_home.filePath(QStringLiteral(".zorn/storages/session_projcache/sessions/session-listed.json"));
    // mkfifo fails if the name is already taken, so the regular cache file from SetUp has to go
    // first.
    ASSERT_TRUE(QFile::remove(cache));
    const QByteArray path = QFile::encodeName(cache);
    ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
    // A valid record whose title and folder differ from the fallback values, so a listing that did
    // read the pipe would show it in the last checks.
    const QByteArray content =
        R"({"record":{"identity":{"cwd":"/srv/piped"},"rows":{"title":{"val":"From the pipe"}}}})";

    // Frees a listing that wrongly waits on the pipe, so the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by the mutex. As the predicate of the wait it also covers a listing that ends before
    // the rescuer starts waiting, when the notification would find nobody.
    bool finished = false;
    std::atomic<bool> rescued{false};
    std::thread rescuer([&] {
        std::unique_lock lock(mutex);
        // Returns the predicate's value, so false means that 30 seconds went by with the listing
        // still running.
        if (!wake.wait_for(lock, std::chrono::seconds(30), [&] { return finished; })) {
            rescued = true;
            // Opening a pipe for writing waits for a reader; a listing stuck on the pipe is that
            // reader. Closing it afterwards lets the reader see the end of the data.
            const int fd = ::open(path.constData(), O_WRONLY);
            if (fd >= 0) {
                (void)!::write(fd, content.constData(), size_t(content.size()));
                ::close(fd);
            }
        }
    });

    ZornAgentAdapter zorn = adapter(m_bridge.baseURL());
    const auto sessions = runTask(zorn.listSessions(50));
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    wake.notify_all();
    // The join must come before any ASSERT that could return early, because destroying a thread
    // that is still joinable ends the whole process. It also makes the value of rescued final.
    rescuer.join();

    EXPECT_FALSE(rescued.load());
    ASSERT_TRUE(sessions.has_value());
    ASSERT_FALSE(sessions->isEmpty());
    // Listed as a session without a cache: titled and placed from its folder.
    EXPECT_EQ(sessions->at(0).id, QStringLiteral("session-listed"));
    EXPECT_EQ(sessions->at(0).title, QStringLiteral("Untitled session"));
    EXPECT_EQ(sessions->at(0).projectPath, QStringLiteral("home-ana-app"));
}
