/*
 * Controls a fake command-line program through plain files in one folder. The setters write files
 * such as "stdout" or "exit", optionally for one numbered call, and the getters read back the call
 * count, arguments and standard input recorded there. The free functions supply fixture bytes and
 * JSON lines that can be used as its output.
 */
#include "support/fake_codex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

QByteArray codexFixture(const QString &relativePath) {
    QFile file(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/codex/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing fixture fails the test but does not stop it; the caller goes on with empty
        // bytes.
        ADD_FAILURE() << "missing fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

QByteArray codexAssistantLine(const QString &text, const char *timestamp) {
    QJsonObject line{
        {QStringLiteral("type"), QStringLiteral("response_item")},
        {QStringLiteral("payload"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                     {QStringLiteral("role"), QStringLiteral("assistant")},
                     {QStringLiteral("content"),
                      QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("output_text")},
                                             {QStringLiteral("text"), text}}}}}}};
    if (timestamp) {
        line.insert(QStringLiteral("timestamp"), QString::fromLatin1(timestamp));
    }
    // Compact JSON has no line breaks of its own, so the added newline makes this exactly one
    // record.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

FakeCodex::FakeCodex() {
    const QString script = executable();
    QFile::copy(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/codex/fake-codex.sh"), script);
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

void FakeCodex::installAt(const QString &path) const {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    QString quoted = executable();
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // \' and reopens it: it's becomes it'\''s.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // exec replaces the wrapper's shell, so the exit code or signal is the script's own, and "$@"
    // keeps spaces and empty arguments intact.
    file.write("#!/bin/sh\nexec '" + QFile::encodeName(quoted) + "' \"$@\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void FakeCodex::write(const QString &name, int call, const QByteArray &bytes) {
    // Call 0 writes the bare name, such as "stdout", and call 2 writes "stdout.2". Opening
    // truncates, so a later setting replaces an earlier one.
    QFile file(m_dir.filePath(call == 0 ? name : name + QLatin1Char('.') + QString::number(call)));
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
        return;
    }
    file.write(bytes);
}

QByteArray FakeCodex::read(const QString &name) const {
    QFile file(m_dir.filePath(name));
    // A file that cannot be opened reads as empty without failing the test, which is why calls()
    // gives 0 when no count has been recorded.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FakeCodex::setStdout(const QByteArray &bytes, int call) {
    write(QStringLiteral("stdout"), call, bytes);
}

void FakeCodex::setStdoutFixture(const QString &name, int call) {
    setStdout(codexFixture(name), call);
}

void FakeCodex::setStderr(const QByteArray &bytes, int call) {
    write(QStringLiteral("stderr"), call, bytes);
}

void FakeCodex::setExitCode(int code, int call) {
    write(QStringLiteral("exit"), call, QByteArray::number(code));
}

void FakeCodex::setHangs(int call) {
    // The file is created with no content, so its presence alone is the setting.
    write(QStringLiteral("hang"), call, {});
}

void FakeCodex::setEndsBySignal(int call) {
    write(QStringLiteral("signal"), call, {});
}

int FakeCodex::calls() const {
    return read(QStringLiteral("calls")).trimmed().toInt();
}

QStringList FakeCodex::arguments(int call) const {
    QByteArray bytes = read(QStringLiteral("argv.") + QString::number(call));
    QStringList arguments;
    if (bytes.isEmpty()) {
        return arguments;
    }
    // Each argument ends in a NUL, and without dropping the last one split would add an empty
    // argument. The bytes "a\0b\0" give two entries, and a lone NUL gives one empty argument.
    bytes.chop(1);
    for (const QByteArray &argument : bytes.split('\0')) {
        arguments.append(QString::fromUtf8(argument));
    }
    return arguments;
}

QByteArray FakeCodex::standardInput(int call) const {
    return read(QStringLiteral("stdin.") + QString::number(call));
}

QByteArray codexListingOfOneTask(const QString &taskId) {
    // The result is two lines, an empty reply with id 1 and a listing with id 2. The task id is
    // inserted without JSON escaping, so it must not contain quotes or backslashes.
    return R"({"id":1,"result":{}})"
           "\n"
           R"({"id":2,"result":{"data":[{"id":")" +
           taskId.toUtf8() +
           R"(","name":"Release","recencyAt":1700000000}]}})"
           "\n";
}
