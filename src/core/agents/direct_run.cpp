/*
 * Starts one program, gathers its combined output and stops it when its time is up. In runDirect
 * the reader is started before the wait for the exit, because a child with much to print would
 * otherwise block on a full pipe and never end. The Codex adapter uses inheritedEnvironment for
 * its own child too.
 */
#include "agents/direct_run.h"

#include "platform/unique_descriptor.h"
#include "process/child_process.h"
#include "process/output_reader.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

QList<QByteArray> inheritedEnvironment() {
    QList<QByteArray> entries;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.append(QByteArray(*entry));
    }
    return entries;
}

bool DirectRunResult::succeeded() const {
    // The order matters: the wait macros may be applied only to a status that exists.
    return !timedOut && waitStatus && WIFEXITED(*waitStatus) && WEXITSTATUS(*waitStatus) == 0;
}

std::expected<DirectRunResult, int> runDirect(const DirectRunRequest &request) {
    UniqueDescriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        return std::unexpected(errno);
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    UniqueDescriptor readEnd(pipeEnds[0]);
    UniqueDescriptor writeEnd(pipeEnds[1]);

    const QByteArray program = QFile::encodeName(request.program);
    QList<QByteArray> arguments{program};
    for (const QString &argument : request.arguments) {
        arguments.append(argument.toUtf8());
    }
    auto spawned = ChildProcess::spawn(program, arguments, inheritedEnvironment(),
                                       {input.get(), writeEnd.get(), writeEnd.get()},
                                       QFile::encodeName(request.workingDirectory));
    // While our copy of the write end is open, the reader cannot see the end of the output.
    writeEnd.reset();
    input.reset();
    if (!spawned) {
        return std::unexpected(spawned.error());
    }
    ChildProcess &child = *spawned;
    OutputReader reader(readEnd.release(), request.outputCap);
    reader.start();

    DirectRunResult result;
    // A negative time-out counts as zero.
    if (!child.waitForExit(std::max(request.timeout, 0.0))) {
        result.timedOut = true;
        child.signal(SIGTERM);
        if (!child.waitForExit(request.grace)) {
            child.signal(SIGKILL);
            child.waitForExit(5.0);
        }
    }
    result.output = reader.finish(request.grace);
    // Without a collected status, succeeded() returns false.
    if (child.reap()) {
        result.waitStatus = child.waitStatus();
    }
    return result;
}
