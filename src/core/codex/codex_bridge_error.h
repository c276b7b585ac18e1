#pragma once

#include <QString>

#include <optional>

// Failures of the Codex bridge's task listing and usage reading, each with a
// fixed English description.
class CodexBridgeError {
public:
    enum class Kind {
        processFailed,
        timedOut,
        rpc,
        executableNotFound,
        invalidResponse,
        repeatedCursor,
        tooManyPages,
    };

    static CodexBridgeError processFailed(std::optional<int> exitCode, const QString &message);
    static CodexBridgeError timedOut(const QString &operation);
    static CodexBridgeError rpc(qint64 code, const QString &message);
    static CodexBridgeError executableNotFound();
    static CodexBridgeError invalidResponse();
    static CodexBridgeError repeatedCursor();
    static CodexBridgeError tooManyPages();

    Kind kind() const { return m_kind; }
    // processFailed only.
    std::optional<int> exitCode() const { return m_exitCode; }
    // processFailed and rpc: the message; timedOut: the operation.
    QString message() const { return m_text; }
    QString operation() const { return m_text; }
    // rpc only.
    qint64 code() const { return m_code; }

    QString description() const;

    bool operator==(const CodexBridgeError &) const = default;

private:
    explicit CodexBridgeError(Kind kind);

    Kind m_kind;
    std::optional<int> m_exitCode;
    qint64 m_code = 0;
    QString m_text;
};
