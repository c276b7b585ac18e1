/*
 * Checks the plain value types that describe agents, sessions, messages and errors: values that
 * differ in a field must compare unequal and stay apart in a hash set, and enum cases must turn
 * into their stored text and back. Each comparison starts from a copy with few changes, so a field
 * forgotten in the equality operator shows up.
 */
#include "agents/agent_adapter_error.h"
#include "agents/agent_message.h"
#include "agents/agent_record.h"
#include "agents/agent_session.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(AgentValues, CompareAndHashEveryField) {
    AgentRecord record{QStringLiteral("codex"),          QStringLiteral("Codex"), AgentRecord::Kind::cli,
                       QStringLiteral("/usr/bin/codex"), QStringLiteral("0.1"),   std::nullopt,
                       {AgentRecord::Capability::detect}};
    AgentRecord upgraded = record;
    upgraded.version = QStringLiteral("0.2");
    EXPECT_NE(record, upgraded);
    // Three go in and two stay: the repeated record collapses into one, while the copy that
    // differs only in its version is kept.
    EXPECT_EQ(QSet<AgentRecord>({record, upgraded, record}).size(), 2);

    // Two agents may use the same session id, so the id alone must not make two sessions equal.
    AgentSession codex{
        QStringLiteral("same"), QStringLiteral("codex"), QStringLiteral("t"), QDateTime(), std::nullopt,
        std::nullopt,           QStringLiteral("same")};
    AgentSession claude = codex;
    claude.agentID = QStringLiteral("claude");
    claude.locator = QStringLiteral("/home/a/.claude/projects/p/same.jsonl");
    EXPECT_NE(codex, claude);
    EXPECT_EQ(QSet<AgentSession>({codex, claude}).size(), 2);

    const AgentMessage untimed{QStringLiteral("m"), AgentMessage::Role::user, QStringLiteral("hi"),
                               std::nullopt};
    AgentMessage epoch = untimed;
    // A time of zero is still a time: a message without one must not equal a message stamped at
    // the start of 1970.
    epoch.timestamp = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    EXPECT_NE(untimed, epoch);
    EXPECT_EQ(QSet<AgentMessage>({untimed, epoch}).size(), 2);

    // A malformed error with an empty text is the closest it can come to the kinds without one, so
    // the kind itself has to be compared.
    EXPECT_NE(AgentAdapterError::malformed(QString()), AgentAdapterError::unsupported());
    EXPECT_NE(AgentAdapterError::malformed(QString()), AgentAdapterError::notFound());
    EXPECT_EQ(AgentAdapterError::malformed(QString()).text(), QString());
}

TEST(AgentValues, SpellTheirCasesAsStored) {
    EXPECT_EQ(rawValue(AgentRecord::Kind::cli), QStringLiteral("cli"));
    EXPECT_EQ(agentKindFromRawValue(QStringLiteral("app")), AgentRecord::Kind::app);
    // Matching is exact, letter case included, and unknown text gives no value instead of a
    // default.
    EXPECT_EQ(agentKindFromRawValue(QStringLiteral("App")), std::nullopt);
    const std::pair<AgentRecord::Capability, const char *> capabilities[] = {
        {AgentRecord::Capability::detect, "detect"},
        {AgentRecord::Capability::session, "session"},
        {AgentRecord::Capability::chat, "chat"},
        {AgentRecord::Capability::drive, "drive"}};
    // Both directions are checked against the same literal, so renaming a case on both sides at
    // once would still be caught.
    for (const auto &[capability, text] : capabilities) {
        EXPECT_EQ(rawValue(capability), QLatin1String(text));
        EXPECT_EQ(agentCapabilityFromRawValue(QLatin1String(text)), capability);
    }
    const std::pair<AgentMessage::Role, const char *> roles[] = {{AgentMessage::Role::user, "user"},
                                                                 {AgentMessage::Role::assistant, "assistant"},
                                                                 {AgentMessage::Role::tool, "tool"},
                                                                 {AgentMessage::Role::system, "system"}};
    for (const auto &[role, text] : roles) {
        EXPECT_EQ(rawValue(role), QLatin1String(text));
        EXPECT_EQ(agentMessageRoleFromRawValue(QLatin1String(text)), role);
    }
}
