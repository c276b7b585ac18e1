/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received by way of a pipe. The handler
 * writes the signal's number as one byte, and a socket notifier wakes the event loop, where drain
 * reads it. The pipe is global because a signal handler has no object to work on, so only one
 * instance may exist at a time.
 */
#include "platform/termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int selfPipe[2] = {-1, -1};
constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

void writeSignal(int signalNumber) {
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending quit; dropping the byte is harmless.
    [[maybe_unused]] const ssize_t written = ::write(selfPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent) {
    // Non-blocking at both ends: the handler never waits on a full pipe, and drain's loop ends
    // when the pipe is empty.
    if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(selfPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier) {
        return;
    }
    // The handlers go first, so none can write to a closed descriptor.
    for (const int signalNumber : handledSignals) {
        ::signal(signalNumber, SIG_DFL);
    }
    delete m_notifier;
    ::close(selfPipe[0]);
    ::close(selfPipe[1]);
    selfPipe[0] = selfPipe[1] = -1;
}

void TerminationSignals::drain() {
    unsigned char byte = 0;
    while (::read(selfPipe[0], &byte, 1) == 1) {
        Q_EMIT received(byte);
    }
}
