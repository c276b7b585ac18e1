#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temp folder holding a copy of the fake `codex` script (tests/fixtures/codex/fake-codex.sh)
// and the files that steer and record it. Call numbers start at 1.
class FakeCodex {
public:
    FakeCodex();

    QString executable() const { return m_dir.filePath(QStringLiteral("codex")); }
    // Writes at `path` (folders made as needed) a program that runs this fake with its
    // arguments, so the fake can be found in a place of the test's choosing.
    void installAt(const QString &path) const;

    // With `call` 0 the answer holds for every call without a numbered one.
    void setStdout(const QByteArray &bytes, int call = 0);
    void setStdoutFixture(const QString &name, int call = 0);
    void setStderr(const QByteArray &bytes, int call = 0);
    void setExitCode(int code, int call = 0);
    void setHangs(int call = 0);
    void setEndsBySignal(int call = 0);

    int calls() const;
    QStringList arguments(int call) const;
    QByteArray standardInput(int call) const;

private:
    void write(const QString &name, int call, const QByteArray &bytes);
    QByteArray read(const QString &name) const;

    QTemporaryDir m_dir;
};

QByteArray codexFixture(const QString &relativePath);
// What `codex app-server` answers to the handshake and a listing of one task named "Release".
QByteArray codexListingOfOneTask(const QString &taskId);
// One line of an assistant's reply as Codex writes it in a session file, with its timestamp
// when one is given.
QByteArray codexAssistantLine(const QString &text, const char *timestamp = nullptr);
