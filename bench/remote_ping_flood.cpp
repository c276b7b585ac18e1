// Peers that need no pairing code, against the phone's local-network server over
// loopback: resident memory while 32 peers each send "POST /v1/ping" announcing a
// body just under the 32 MiB limit and then send that body, at full speed and then a
// byte at a time, against the idle figure, and how long the server keeps them; then
// how long a ping takes while 300 idle connections are held open.
//
//   taskset -c 0,1 bench-remote_ping_flood

#include "remote/lan_remote_server.h"
#include "support/bench_support.h"
#include "support/loopback_http.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::connectTo;
using bench::percentile;
using bench::residentKiB;
using bench::roundTrip;
using Clock = std::chrono::steady_clock;

constexpr int floodingPeers = 32;
constexpr long declaredBody = 32L * 1024 * 1024 - 1;
constexpr int idleConnections = 300;
constexpr int timedPings = 200;

const std::string ping = "GET /v1/ping HTTP/1.1\r\nHost: bench\r\n\r\n";

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct PeerResult {
    int status = -1;
    // From the end of the head to the answer's first bytes.
    double answerMs = 0;
    long bodyBytesSent = 0;
    // From the connection's start until the server stopped taking the body.
    double heldMs = 0;
};

enum class Pace { fullSpeed, trickle };

// Announces the body, waits for the answer, then sends the body until the server stops
// taking it or all of it is out: at full speed in 64 KiB writes, or a byte every 50 ms
// for at most 20 s.
PeerResult floodOnce(quint16 port, Pace pace, const std::vector<char> &chunk) {
    PeerResult result;
    const auto start = Clock::now();
    const int fd = connectTo(port);
    if (fd < 0) {
        return result;
    }
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    const std::string head =
        "POST /v1/ping HTTP/1.1\r\nHost: bench\r\nContent-Length: " + std::to_string(declaredBody) +
        "\r\n\r\n";
    const auto headSent = Clock::now();
    if (bench::sendAll(fd, head.data(), head.size())) {
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        result.answerMs = millisecondsSince(headSent);
        if (n > 0) {
            result.status = bench::statusOf(std::string(buffer, static_cast<std::size_t>(n)));
        }
        const long limit = pace == Pace::trickle ? 400 : declaredBody;
        while (result.bodyBytesSent < limit) {
            const std::size_t size =
                pace == Pace::trickle ? 1
                                      : static_cast<std::size_t>(
                                            std::min<long>(long(chunk.size()), limit - result.bodyBytesSent));
            const ssize_t sent = ::send(fd, chunk.data(), size, MSG_NOSIGNAL);
            if (sent <= 0) {
                break;
            }
            result.bodyBytesSent += sent;
            if (pace == Pace::trickle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    result.heldMs = millisecondsSince(start);
    ::close(fd);
    return result;
}

void floodPhase(quint16 port, Pace pace) {
    const long idle = residentKiB();
    const std::vector<char> chunk(64 * 1024, 'x');
    std::vector<PeerResult> results(floodingPeers);
    std::atomic_int running = floodingPeers;
    std::vector<std::thread> peers;
    for (int i = 0; i < floodingPeers; ++i) {
        peers.emplace_back([&, i] {
            results[size_t(i)] = floodOnce(port, pace, chunk);
            --running;
        });
    }
    long peak = idle;
    // Sampled while the peers send; each ends when the server closes or its loop is done.
    const auto start = Clock::now();
    while (running > 0 && millisecondsSince(start) < 60'000) {
        peak = std::max(peak, residentKiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread &peer : peers) {
        peer.join();
    }
    int answered = 0;
    long bodyBytes = 0;
    std::vector<double> answerMs;
    std::vector<double> heldMs;
    for (const PeerResult &result : results) {
        answered += result.status == 200 ? 1 : 0;
        bodyBytes += result.bodyBytesSent;
        answerMs.push_back(result.answerMs);
        heldMs.push_back(result.heldMs);
    }
    const char *name = pace == Pace::trickle ? "trickle" : "flood";
    std::printf("%-8s %d peers, POST /v1/ping announcing %ld bytes: %d answered 200 before any body byte "
                "(answer p50 %.2f ms, max %.2f ms); %ld body bytes sent in all; connections held "
                "p50 %.2f s, max %.2f s\n",
                name, floodingPeers, declaredBody, answered, percentile(answerMs, 0.5),
                percentile(answerMs, 1.0), bodyBytes, percentile(heldMs, 0.5) / 1000,
                percentile(heldMs, 1.0) / 1000);
    std::printf("memory   resident %ld KiB idle, peak %ld KiB while the peers sent (%+ld KiB)\n", idle, peak,
                peak - idle);
}

void idlePhase(quint16 port) {
    std::vector<int> idle;
    std::vector<double> connectMs;
    for (int i = 0; i < idleConnections; ++i) {
        const auto start = Clock::now();
        const int fd = connectTo(port);
        connectMs.push_back(millisecondsSince(start));
        if (fd >= 0) {
            idle.push_back(fd);
        }
    }
    // Timed well inside the server's request deadline, which would close the idle ones.
    std::vector<double> pingMs;
    int failures = 0;
    for (int i = 0; i < timedPings; ++i) {
        const auto start = Clock::now();
        failures += roundTrip(port, ping) == 200 ? 0 : 1;
        pingMs.push_back(millisecondsSince(start));
    }
    std::printf("idle     %zu idle connections opened (connect p50 %.2f ms, max %.2f ms)\n", idle.size(),
                percentile(connectMs, 0.5), percentile(connectMs, 1.0));
    std::printf("ping     with them held: %d pings, %d failed, median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                timedPings, failures, bench::median(pingMs), percentile(pingMs, 0.99),
                percentile(pingMs, 1.0));
    for (int fd : idle) {
        ::close(fd);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    bench::raiseDescriptorLimit();

    LANRemoteServer::Options options;
    options.advertise = false;
    LANRemoteServer server(RemoteRouteServices{.pairingCode = QStringLiteral("482910")}, options);
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const quint16 port = *server.port();
    std::printf("server on port %u, %d cores\n", port, QThread::idealThreadCount());

    // The peers run on their own threads; the server answers on this one.
    std::thread driver([&] {
        roundTrip(port, ping);
        floodPhase(port, Pace::fullSpeed);
        floodPhase(port, Pace::trickle);
        idlePhase(port);
        QMetaObject::invokeMethod(
            &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int status = application.exec();
    driver.join();
    // The closes of the idle peers are seen within a few turns of the event loop.
    const QDeadlineTimer patience(5'000);
    while (server.connectionCount() > 0 && !patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("connections left in the table: %lld\n", static_cast<long long>(server.connectionCount()));
    return status;
}
