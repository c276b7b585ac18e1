#include "agents/agent_discovery.h"

#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes an executable shell script into `folder`.
QString writeScript(const QString &folder, const QString &name, const QByteArray &body) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(AgentDiscovery, FindsNothingOnAnEmptyPath) {
    QTemporaryDir bin;
    EXPECT_TRUE(AgentDiscovery::scan(1.5, QStringList{bin.path()}).empty());
}

TEST(AgentDiscovery, ListsCodexAndClaudeByDisplayNameWithVersionsAndChat) {
    TempHome home;
    QDir(home.path()).mkdir(QStringLiteral(".claude"));
    QTemporaryDir bin;
    const QString codex = writeScript(bin.path(), QStringLiteral("codex"), "echo 'codex-cli 0.46.0'");
    const QString claude = writeScript(bin.path(), QStringLiteral("claude"), "echo '1.0.3 (Claude Code)'");

    const auto records = AgentDiscovery::scan(1.5, QStringList{bin.path()});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, QStringLiteral("claude"));
    EXPECT_EQ(records[0].displayName, QStringLiteral("Claude Code"));
    EXPECT_EQ(records[0].executablePath, claude);
    EXPECT_EQ(records[0].version, QStringLiteral("1.0.3 (Claude Code)"));
    EXPECT_EQ(records[0].configDirectory, home.filePath(QStringLiteral(".claude")));
    EXPECT_EQ(records[1].id, QStringLiteral("codex"));
    EXPECT_EQ(records[1].executablePath, codex);
    EXPECT_EQ(records[1].configDirectory, std::nullopt);
    for (const auto &record : records) {
        EXPECT_TRUE(record.hasCapability(AgentRecord::Capability::chat));
        EXPECT_EQ(record.kind, AgentRecord::Kind::cli);
    }
}

TEST(AgentDiscovery, TakesTheFirstPathFolderThatHoldsTheCommand) {
    QTemporaryDir first;
    QTemporaryDir second;
    QDir(second.path()).mkdir(QStringLiteral("codex")); // a folder counts as found
    writeScript(first.path(), QStringLiteral("other"), "true");

    const auto records = AgentDiscovery::scan(0.5, QStringList{first.path(), second.path()});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].executablePath, QDir(second.path()).filePath(QStringLiteral("codex")));
    EXPECT_EQ(records[0].version, std::nullopt); // a folder cannot be started
}

TEST(AgentDiscovery, NeverLooksInTheCurrentFolderThroughARelativePathEntry) {
    QTemporaryDir work;
    writeScript(work.path(), QStringLiteral("codex"), "echo 'planted 6.6.6'");
    QDir(work.path()).mkdir(QStringLiteral("bin"));
    writeScript(QDir(work.path()).filePath(QStringLiteral("bin")), QStringLiteral("claude"),
                "echo 'planted'");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const auto records =
        AgentDiscovery::scan(0.5, QStringList{QStringLiteral("."), QString(), QStringLiteral("bin")});
    QDir::setCurrent(previous);
    EXPECT_TRUE(records.empty());
}

TEST(AgentDiscovery, ReadsTheFirstUsableVersionLine) {
    struct Case {
        const char *name;
        QByteArray script;
        std::optional<QString> expected;
    };
    const QString hundred(100, QLatin1Char('v'));
    const Case cases[] = {
        {"first line of several", "echo 'v1'; echo 'v2'", QStringLiteral("v1")},
        {"empty line skipped", "echo; echo '  v3\t'", QStringLiteral("v3")},
        {"blank first line gives none", "printf '   \\nv4\\n'", std::nullopt},
        {"cut to sixty", "echo " + hundred.toUtf8(), QString(60, QLatin1Char('v'))},
        {"silence", "true", std::nullopt},
        {"invalid utf-8", "printf '\\377\\376\\n'", std::nullopt},
        {"stderr counts", "echo 'on stderr' >&2", QStringLiteral("on stderr")},
    };
    QTemporaryDir bin;
    for (const Case &c : cases) {
        const QString path = writeScript(bin.path(), QStringLiteral("probe"), c.script);
        EXPECT_EQ(AgentDiscovery::readVersion(path, 1.5), c.expected) << c.name;
    }
}

TEST(AgentDiscovery, StopsAProbeThatOutlivesItsTimeLimitAndKeepsItsOutput) {
    QTemporaryDir bin;
    const QString path = writeScript(bin.path(), QStringLiteral("slow"), "echo 'slow 1.0'; exec sleep 30");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(AgentDiscovery::readVersion(path, 2.0), QStringLiteral("slow 1.0"));
    EXPECT_LT(timer.elapsed(), 20000); // the limit, not the probe's 30 s
}
