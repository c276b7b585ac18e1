#pragma once

#include "agents/agent_adapter.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Claude Code's sessions: read from its own session files (one JSON-lines file per
// session under ~/.claude/projects/<project folder>/), sent to by running `claude`.
// Keeps no state and caches nothing; every call reads the files again on a worker thread.
class ClaudeCodeAdapter : public AgentAdapter {
public:
    static constexpr double defaultSendTimeout = 600.0;
    // Only the last messages are shown, so a larger session file is read from its end.
    static constexpr qint64 sessionReadLimit = 64 * 1024 * 1024;

    // Without a root, ~/.claude/projects; without a program, where discovery finds Claude Code.
    explicit ClaudeCodeAdapter(std::optional<QString> root = {}, std::optional<QString> program = {},
                               double sendTimeout = defaultSendTimeout);

    QString agentID() const override;
    QString root() const { return m_root; }

    QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> listSessions(int limit) override;
    QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> messages(AgentSession session,
                                                                                int limit) override;
    QCoro::Task<std::expected<void, AgentAdapterError>> send(QString text, AgentSession session) override;

    // The blocking work behind the operations; safe on any thread.
    static std::expected<QList<AgentSession>, AgentAdapterError> readSessions(const QString &root, int limit);
    // Reads from the file's end back: whole lines up to `byteLimit` bytes in all, then no
    // further than a line that does not fit. A line longer than `byteLimit` alone is read
    // past, keeping the start of its texts.
    static std::expected<QList<AgentMessage>, AgentAdapterError>
    readMessages(const QString &path, int limit, qint64 byteLimit = sessionReadLimit);
    std::expected<void, AgentAdapterError> runSend(const QString &text, const AgentSession &session) const;

    struct Heading {
        // The first usable user prompt (at most 60 characters), else the folder of the
        // recorded working folder, else "#" and the first 8 characters of the file name.
        QString title;
        // The first working folder ("cwd") the session file records.
        std::optional<QString> workingFolder;
    };
    // Reads at most the first 4 MiB of the file (a character cut at that limit is left out).
    // None when the file cannot be opened or is not UTF-8.
    static std::optional<Heading> heading(const QString &filePath);
    // A text Claude Code puts in a user line that is not the user's prompt.
    static bool isSystemPrompt(const QString &text);
    static QString untitledText();

private:
    QString m_root;
    std::optional<QString> m_program;
    double m_sendTimeout;
};
