/*
 * Checks how the agent service picks an adapter by agent id and hands back its results or errors,
 * and how the session archive stores starred sessions. The service tests use real adapters on
 * small temporary project folders, so an answer's text tells which adapter gave it. The archive
 * works through static functions on a settings store shared by the whole process, so those tests
 * first set that store to null and then compare the stored list itself, not just what the archive
 * says about it.
 */
#include "agents/agent_service.h"
#include "agents/agent_session_archive.h"
#include "agents/claude_code_adapter.h"
#include "agents/zorn/zorn_agent_adapter.h"

#include "support/run_task.h"
#include "support/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A Claude Code projects folder holding one session whose first prompt is `title`.
struct ProjectsFolder {
    QTemporaryDir dir;
    // One project folder "p" with one session file "s.jsonl". The single line serves as both the
    // session's title and its only message, so both can be checked against `title`.
    explicit ProjectsFolder(const QString &title) {
        QDir(dir.path()).mkpath(QStringLiteral("p"));
        QFile file(dir.filePath(QStringLiteral("p/s.jsonl")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The title is put into the JSON as it stands, so it must not hold quotes, backslashes or
        // line breaks.
        file.write("{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"" +
                   title.toUtf8() + "\"}]}}\n");
    }
};

// Carries just the agent id that routing looks at and a placeholder session id; there is no file
// behind it, so it suits requests that are turned down before anything is read.
AgentSession sessionOf(const QString &agentID) {
    AgentSession session;
    session.id = QStringLiteral("s");
    session.agentID = agentID;
    return session;
}

} // namespace

TEST(AgentService, RoutesEachRequestToTheAdapterFiledUnderTheAgent) {
    ProjectsFolder first(QStringLiteral("first"));
    ProjectsFolder second(QStringLiteral("second"));
    // Both adapters give "claude" as their agent id, so they compete for one slot and the order of
    // this list decides.
    const AgentService service({std::make_shared<ClaudeCodeAdapter>(first.dir.path()),
                                std::make_shared<ClaudeCodeAdapter>(second.dir.path())});

    const auto sessions = runTask(service.sessions(QStringLiteral("claude"), 10));
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->size(), 1);
    EXPECT_EQ(sessions->front().title, QStringLiteral("second")); // the later adapter replaced the first
    // The session goes back in just as the listing gave it: its agent id picks the adapter and its
    // locator names the file.
    const auto messages = runTask(service.messages(sessions->front(), 10));
    ASSERT_TRUE(messages.has_value());
    ASSERT_EQ(messages->size(), 1);
    EXPECT_EQ(messages->front().text, QStringLiteral("second"));

    EXPECT_EQ(service.adapter(QStringLiteral("opencode")), nullptr);
    // No adapter is filed under "opencode", so each kind of request ends in this error. It differs
    // from notFound, which comes from an adapter that exists but has nothing to read.
    const auto unsupported = std::unexpected(AgentAdapterError::unsupported());
    EXPECT_EQ(runTask(service.sessions(QStringLiteral("opencode"), 10)), unsupported);
    EXPECT_EQ(runTask(service.messages(sessionOf(QStringLiteral("opencode")), 10)), unsupported);
    EXPECT_EQ(runTask(service.send(QStringLiteral("hi"), sessionOf(QStringLiteral("opencode")))),
              unsupported);
    // An adapter's own error passes through unchanged.
    ClaudeCodeAdapter missing(first.dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(runTask(AgentService({std::make_shared<ClaudeCodeAdapter>(missing)})
                          .sessions(QStringLiteral("claude"), 1)),
              std::unexpected(AgentAdapterError::notFound()));
}

TEST(AgentService, BuildsNewAdaptersForEveryDefaultService) {
    const AgentService one = AgentService::defaultService();
    const AgentService two = AgentService::defaultService();
    // Each service owns its adapters, so the pointers must differ between the two services
    // although the ids are the same.
    for (const QString &agent : {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("zorn")}) {
        ASSERT_NE(one.adapter(agent), nullptr) << agent.toStdString();
        EXPECT_EQ(one.adapter(agent)->agentID(), agent);
        EXPECT_NE(one.adapter(agent), two.adapter(agent));
    }
    EXPECT_EQ(std::dynamic_pointer_cast<ClaudeCodeAdapter>(one.adapter(QStringLiteral("claude")))->root(),
              QDir::home().filePath(QStringLiteral(".claude/projects")));
    // The cast gives null for an adapter of another type, hence the check before the client is
    // read.
    const auto zorn = std::dynamic_pointer_cast<ZornAgentAdapter>(one.adapter(QStringLiteral("zorn")));
    ASSERT_NE(zorn, nullptr);
    EXPECT_EQ(zorn->client()->configuration().stateURL, ZornBridgeClient::defaultStateURL());
    EXPECT_EQ(zorn->client()->configuration().baseURL, ZornBridgeClient::defaultBaseURL());
}

TEST(AgentSessionArchive, TogglesEntriesInTheStoredListAndKeepsThemAcrossARestart) {
    TempSettings settings;
    // Drops any store an earlier test may have set; from here on the toggles land in the store
    // that `settings` provides.
    AgentSessionArchive::setDefaults(nullptr);
    const QString key = QStringLiteral("Brisklet.starredSessions");

    EXPECT_FALSE(AgentSessionArchive::isStarred(QStringLiteral("codex"), QStringLiteral("T1")));
    // toggle returns the new state: true when the entry was added, false when one was removed.
    EXPECT_TRUE(AgentSessionArchive::toggle(QStringLiteral("codex"), QStringLiteral("T1")));
    EXPECT_TRUE(AgentSessionArchive::toggle(QStringLiteral("claude"), QStringLiteral("a|b")));
    EXPECT_TRUE(AgentSessionArchive::toggle(QStringLiteral("zorn"), QStringLiteral("Z")));
    // An entry is the agent id and the session id joined by "|", added at the end. Splitting it
    // again would be ambiguous, as "claude|a|b" shows.
    EXPECT_EQ(settings.defaults().stringList(key), (QStringList{"codex|T1", "claude|a|b", "zorn|Z"}));
    // Whole entries are compared: a session id holding "|" matches only itself.
    EXPECT_TRUE(AgentSessionArchive::isStarred(QStringLiteral("claude"), QStringLiteral("a|b")));
    EXPECT_FALSE(AgentSessionArchive::isStarred(QStringLiteral("claude"), QStringLiteral("a")));

    EXPECT_FALSE(AgentSessionArchive::toggle(QStringLiteral("codex"), QStringLiteral("T1")));
    EXPECT_EQ(settings.defaults().stringList(key), (QStringList{"claude|a|b", "zorn|Z"}));

    // A second run reads the same file.
    UserDefaults restarted(settings.filePath());
    AgentSessionArchive::setDefaults(&restarted);
    EXPECT_TRUE(AgentSessionArchive::isStarred(QStringLiteral("zorn"), QStringLiteral("Z")));
    EXPECT_TRUE(AgentSessionArchive::isStarred(QStringLiteral("claude"), QStringLiteral("a|b")));
    EXPECT_FALSE(AgentSessionArchive::isStarred(QStringLiteral("codex"), QStringLiteral("T1")));
    // `restarted` is a local variable, so the archive must let go of its address before the test
    // ends, or later tests would reach a destroyed object.
    AgentSessionArchive::setDefaults(nullptr);
}

TEST(AgentSessionArchive, RemovesOnlyTheFirstCopyAndLeavesAnEmptyListStored) {
    TempSettings settings;
    AgentSessionArchive::setDefaults(nullptr);
    const QString key = QStringLiteral("Brisklet.starredSessions");
    // Stored directly because toggling cannot produce a duplicate: a second toggle of the same
    // session removes it.
    settings.defaults().setValue(key, QStringList{"codex|T", "claude|C", "codex|T"});

    // The first of the two equal entries goes and the other stays, so toggle returns false while
    // isStarred still says true.
    EXPECT_FALSE(AgentSessionArchive::toggle(QStringLiteral("codex"), QStringLiteral("T")));
    EXPECT_TRUE(AgentSessionArchive::isStarred(QStringLiteral("codex"), QStringLiteral("T")));
    EXPECT_EQ(settings.defaults().stringList(key), (QStringList{"claude|C", "codex|T"}));

    EXPECT_FALSE(AgentSessionArchive::toggle(QStringLiteral("codex"), QStringLiteral("T")));
    EXPECT_FALSE(AgentSessionArchive::toggle(QStringLiteral("claude"), QStringLiteral("C")));
    // After the last removal the key stays, holding an empty list. The fallback "unreadable" below
    // would show up if the value were absent or no list, which a plain comparison with an empty
    // list could hide.
    EXPECT_TRUE(settings.defaults().contains(key));
    EXPECT_EQ(settings.defaults().stringList(key).value_or(QStringList{"unreadable"}), QStringList());

    // A value of another type reads as empty and is replaced on the next toggle.
    settings.defaults().setValue(key, 42);
    EXPECT_FALSE(AgentSessionArchive::isStarred(QStringLiteral("codex"), QStringLiteral("T")));
    EXPECT_TRUE(AgentSessionArchive::toggle(QStringLiteral("codex"), QStringLiteral("T")));
    EXPECT_EQ(settings.defaults().stringList(key), QStringList{"codex|T"});
}
