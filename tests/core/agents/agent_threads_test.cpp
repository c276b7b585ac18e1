#include "agents/claude_code_adapter.h"
#include "agents/codex_agent_adapter.h"

#include "support/fake_codex.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// An adapter waiting on a child process leaves the calling thread's event loop running.
TEST(AgentAdapterThreads, WaitForChildProcessesOffTheCallingThread) {
    FakeCodex silentCodex;
    silentCodex.setHangs();
    CodexAgentAdapter codex(silentCodex.executable(), 1.0);

    QTemporaryDir folder;
    const QString hangingClaude = folder.filePath(QStringLiteral("claude"));
    QFile script(hangingClaude);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ClaudeCodeAdapter claude(QString(), hangingClaude, 1.0);

    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>()> run;
    };
    const Case cases[] = {
        {"codex reading",
         [&]() -> QCoro::Task<bool> {
             auto task = codex.listSessions(5);
             co_return !(co_await std::move(task)).has_value();
         }},
        {"claude sending",
         [&]() -> QCoro::Task<bool> {
             auto task = claude.send(QStringLiteral("hi"), AgentSession{});
             co_return !(co_await std::move(task)).has_value();
         }},
    };
    for (const Case &c : cases) {
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        EXPECT_TRUE(runTask(c.run())) << c.name; // both end in an error after their one-second limit
        timer.stop();
        // A blocked thread would have let at most one (coalesced) tick through in that second.
        EXPECT_GE(ticks, 5) << c.name;
    }
}
