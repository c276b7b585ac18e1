#pragma once

#include <QString>

// The one error of the agent adapters and the agent service. It carries no
// user-facing text of its own: callers show a message of their choosing.
class AgentAdapterError {
public:
    enum class Kind {
        // A reply or file could not be understood, a request could not be written, or an
        // operation failed and says why (the request name, a fixed text or a delivery message).
        malformed,
        // No adapter serves the agent, or the adapter does not offer the operation.
        unsupported,
        // The agent's program, files or answer could not be found.
        notFound,
        // A system call failed (starting a program, writing to it); carries errno and its text.
        platform,
    };

    static AgentAdapterError malformed(const QString &text);
    static AgentAdapterError unsupported();
    static AgentAdapterError notFound();
    static AgentAdapterError platform(int errorNumber);

    Kind kind() const { return m_kind; }
    // malformed: its text; platform: the system's description of the error.
    QString text() const { return m_text; }
    // platform only: the errno value.
    int errorNumber() const { return m_errorNumber; }

    bool operator==(const AgentAdapterError &) const = default;

private:
    AgentAdapterError(Kind kind, const QString &text, int errorNumber);

    Kind m_kind = Kind::notFound;
    QString m_text;
    int m_errorNumber = 0;
};
