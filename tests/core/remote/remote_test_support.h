#pragma once

#include "codex/codex_bridge.h"
#include "process/foundation_process_runner.h"
#include "support/fake_codex.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>

// Readable failure messages for Qt texts (long ones cut).
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << (text.size() > 200 ? text.left(200) + QStringLiteral("...") : text).toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out) {
    *out << '[';
    for (const QString &text : texts) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << ']';
}

// A bridge that runs the fake `codex` script as a real child process.
inline std::shared_ptr<CodexBridge> realBridgeFor(const FakeCodex &codex) {
    ProcessRunnerTimings timings;
    timings.terminationGrace = 0.2;
    const QString executable = codex.executable();
    return std::make_shared<CodexBridge>(
        std::make_shared<FoundationProcessRunner>(QStringLiteral(PEBBLEWRIGHT_LAUNCHER_PATH), timings),
        [executable] { return std::expected<QString, CodexBridgeError>(executable); }, 5.0, 10.0);
}

// A raw request carrying the bearer for the given code, with a length when it has a body.
inline QByteArray authorisedRequest(const QByteArray &code, const QByteArray &method, const QByteArray &path,
                                    const QByteArray &body = {}) {
    QByteArray request = method + " " + path + " HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n";
    if (!body.isEmpty()) {
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return request + "\r\n" + body;
}

// What follows the head of an answer.
inline QByteArray bodyOf(const QByteArray &answer) {
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

inline QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file below tests/fixtures.
inline QByteArray fixtureBytes(const QString &relative) {
    return fileBytes(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/") + relative);
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

// Points XDG_RUNTIME_DIR at a private temp folder for the lifetime of the object.
class TempRuntimeFolder {
public:
    TempRuntimeFolder()
        : m_saved(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                               : std::nullopt) {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }
    ~TempRuntimeFolder() {
        if (m_saved) {
            qputenv("XDG_RUNTIME_DIR", *m_saved);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }
    TempRuntimeFolder(const TempRuntimeFolder &) = delete;
    TempRuntimeFolder &operator=(const TempRuntimeFolder &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_saved;
};
