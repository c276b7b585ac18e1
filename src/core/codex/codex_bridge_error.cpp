/*
 * Builds error values through one factory per kind and words them for display in `description`.
 * The private constructor sets only the kind, and each factory then fills just the fields that its
 * kind uses, so read `kind()` before the other accessors.
 */
#include "codex/codex_bridge_error.h"

CodexBridgeError::CodexBridgeError(Kind kind)
    : m_kind(kind) {}

CodexBridgeError CodexBridgeError::processFailed(std::optional<int> exitCode, const QString &message) {
    CodexBridgeError error(Kind::processFailed);
    error.m_exitCode = exitCode;
    error.m_text = message;
    return error;
}

CodexBridgeError CodexBridgeError::timedOut(const QString &operation) {
    CodexBridgeError error(Kind::timedOut);
    // Shares `m_text` with the messages of other kinds.
    error.m_text = operation;
    return error;
}

CodexBridgeError CodexBridgeError::rpc(qint64 code, const QString &message) {
    CodexBridgeError error(Kind::rpc);
    error.m_code = code;
    error.m_text = message;
    return error;
}

CodexBridgeError CodexBridgeError::executableNotFound() {
    return CodexBridgeError(Kind::executableNotFound);
}

CodexBridgeError CodexBridgeError::invalidResponse() {
    return CodexBridgeError(Kind::invalidResponse);
}

CodexBridgeError CodexBridgeError::repeatedCursor() {
    return CodexBridgeError(Kind::repeatedCursor);
}

CodexBridgeError CodexBridgeError::tooManyPages() {
    return CodexBridgeError(Kind::tooManyPages);
}

QString CodexBridgeError::description() const {
    switch (m_kind) {
    case Kind::processFailed:
        // No exit code means that the runner failed, so its text stands alone.
        if (!m_exitCode) {
            return m_text;
        }
        // The message is inserted last, so a "%1" inside it stays as written.
        return QStringLiteral("Codex exited with code %1: %2").arg(*m_exitCode).arg(m_text);
    case Kind::timedOut:
        // The operation "Loading Codex tasks" gives "Loading Codex tasks timed out."
        return m_text + QStringLiteral(" timed out.");
    case Kind::rpc:
        return QStringLiteral("Codex app-server error %1: %2").arg(m_code).arg(m_text);
    case Kind::executableNotFound:
        return QStringLiteral("The Codex command-line tool could not be found.");
    case Kind::invalidResponse:
        return QStringLiteral("Codex returned an invalid app-server response.");
    case Kind::repeatedCursor:
        return QStringLiteral("Codex returned a repeated pagination cursor.");
    case Kind::tooManyPages:
        return QStringLiteral("Codex returned more task pages than the client can safely process.");
    }
    // Reached only if the kind is none of the listed values.
    return QString();
}
