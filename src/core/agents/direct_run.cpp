#include "agents/direct_run.h"

#include "process/child_process.h"
#include "process/output_reader.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace {

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1)
        : m_descriptor(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }
    void reset() {
        if (m_descriptor >= 0) {
            close(m_descriptor);
        }
        m_descriptor = -1;
    }

private:
    int m_descriptor;
};

QList<QByteArray> inheritedEnvironment() {
    QList<QByteArray> entries;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.append(QByteArray(*entry));
    }
    return entries;
}

} // namespace

bool DirectRunResult::succeeded() const {
    return !timedOut && waitStatus && WIFEXITED(*waitStatus) && WEXITSTATUS(*waitStatus) == 0;
}

std::expected<DirectRunResult, int> runDirect(const DirectRunRequest &request) {
    Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        return std::unexpected(errno);
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    Descriptor readEnd(pipeEnds[0]);
    Descriptor writeEnd(pipeEnds[1]);

    const QByteArray program = QFile::encodeName(request.program);
    QList<QByteArray> arguments{program};
    for (const QString &argument : request.arguments) {
        arguments.append(argument.toUtf8());
    }
    auto spawned = ChildProcess::spawn(program, arguments, inheritedEnvironment(),
                                       {input.get(), writeEnd.get(), writeEnd.get()},
                                       QFile::encodeName(request.workingDirectory));
    writeEnd.reset();
    input.reset();
    if (!spawned) {
        return std::unexpected(spawned.error());
    }
    ChildProcess &child = *spawned;
    OutputReader reader(readEnd.release(), request.outputCap);
    reader.start();

    DirectRunResult result;
    if (!child.waitForExit(std::max(request.timeout, 0.0))) {
        result.timedOut = true;
        child.signal(SIGTERM);
        if (!child.waitForExit(request.grace)) {
            child.signal(SIGKILL);
            child.waitForExit(5.0);
        }
    }
    result.output = reader.finish(request.grace);
    if (child.reap()) {
        result.waitStatus = child.waitStatus();
    }
    return result;
}
