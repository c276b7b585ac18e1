#pragma once

#include "agentbrowser/agent_browser_state.h"
#include "agents/agent_session_archive.h"
#include "controlled_agent_adapter.h"

#include "support/run_task.h"
#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <memory>

// How long a test waits for a condition before it fails: generous, for a loaded machine.
inline constexpr int waitLimit = 15000;

// Four detected agents (a detect-only one first, as discovery never orders them, so the
// appear step has to skip it) over adapters the test answers by hand.
class BrowserFixture : public ::testing::Test {
protected:
    BrowserFixture() { AgentSessionArchive::setDefaults(nullptr); }

    QList<AgentRecord> records{
        testAgent(QStringLiteral("opencode"), QStringLiteral("OpenCode"), false),
        testAgent(QStringLiteral("codex"), QStringLiteral("Codex"), true),
        testAgent(QStringLiteral("claude"), QStringLiteral("Claude Code"), true),
        testAgent(QStringLiteral("zorn"), QStringLiteral("Zorn"), true),
    };

    AgentService service() const { return AgentService({codex, claude, zorn}); }

    static AgentBrowserState::Discover discovering(QList<AgentRecord> agents) {
        return [agents]() -> QCoro::Task<std::vector<AgentRecord>> {
            co_return std::vector<AgentRecord>(agents.begin(), agents.end());
        };
    }

    std::unique_ptr<AgentBrowserState> makeState() {
        return std::make_unique<AgentBrowserState>(service(), discovering(records));
    }

    // A state that has appeared, with Codex selected and its sessions and first transcript loaded.
    std::unique_ptr<AgentBrowserState> appearedState() {
        auto state = makeState();
        state->appear();
        EXPECT_TRUE(waitUntil([&] { return !state->discovering() && !state->loadingSessions(); }, waitLimit));
        EXPECT_TRUE(waitUntil([&] { return !state->loadingMessages(); }, waitLimit));
        return state;
    }

    TempSettings settings;
    std::shared_ptr<ControlledAgentAdapter> codex =
        std::make_shared<ControlledAgentAdapter>(QStringLiteral("codex"));
    std::shared_ptr<ControlledAgentAdapter> claude =
        std::make_shared<ControlledAgentAdapter>(QStringLiteral("claude"));
    std::shared_ptr<ControlledAgentAdapter> zorn =
        std::make_shared<ControlledAgentAdapter>(QStringLiteral("zorn"));

    const AgentSession fixParser = testSession("codex", "c1", "Fix the parser", "/home/ana/Compiler", 1);
    const AgentSession writeDocs = testSession("codex", "c2", "Write docs", std::nullopt, 30);
    const AgentSession parserNotes = testSession("claude", "k1", "Notes on PARSER errors", "/tmp/x", 2);
    const AgentSession otherWork = testSession("claude", "k2", "Other work", "/home/ana/site", 3);
    const QList<AgentMessage> fixParserMessages{
        testMessage("m1", AgentMessage::Role::user, "Why does it fail?"),
        testMessage("m2", AgentMessage::Role::assistant, "The lexer drops the last token."),
    };
};
