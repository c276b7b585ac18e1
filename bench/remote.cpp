// Load on the phone's local-network server over loopback: 50 concurrent clients
// sending authorised /v1/ping and /v1/threads (a bridge that answers at once), with
// requests per second and latency percentiles; then resident memory before and
// after 10,000 malformed requests and 1,000 idle connections held open, and a
// normal client's latency while they are held.
//
//   taskset -c 0,1 bench-remote [seconds per load phase, default 5]

#include "codex/codex_bridging.h"
#include "remote/codex_session_reply_reader.h"
#include "remote/lan_remote_server.h"
#include "remote/remote_route_table.h"
#include "support/loopback_http.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::connectTo;
using bench::percentile;
using bench::residentKiB;
using bench::roundTrip;
using Clock = std::chrono::steady_clock;

// Shared by the server's setup and the clients' Authorization headers. The two must agree, or the
// threads phase would measure refusals.
const std::string code = "482910";

// Failed requests are included in the request count and the latencies. The seconds run until the
// last client has finished, so requests still under way when the load stops are covered too.
struct LoadResult {
    long requests = 0;
    long failures = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;
};

// Each client sends its next request only after the previous one has returned, so at most clients
// requests are open at a time and a slower server also receives fewer. With 50 clients and 1 ms
// per round trip the ceiling is 50,000 requests a second.
LoadResult load(quint16 port, const std::string &request, int clients, double seconds) {
    LoadResult result;
    std::mutex mutex;
    std::atomic_bool stop = false;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            // Each thread collects its own samples and takes the lock once at the end, so the
            // clients do not wait for each other while being timed.
            std::vector<double> latencies;
            long failures = 0;
            // The flag is read between requests, so one already sent is finished and counted.
            while (!stop) {
                const auto before = Clock::now();
                const int status = roundTrip(port, request);
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
                failures += status == 200 ? 0 : 1;
            }
            std::lock_guard lock(mutex);
            result.requests += static_cast<long>(latencies.size());
            result.failures += failures;
            result.latenciesMs.insert(result.latenciesMs.end(), latencies.begin(), latencies.end());
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // The threads hold references to locals of this function, so all must be joined before it
    // returns. The join also makes the merged result complete.
    for (std::thread &thread : threads) {
        thread.join();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// The rate includes failed requests, so it means little without the failure count beside it. The
// percentile at 1.0 is the maximum.
void print(const char *name, const LoadResult &result) {
    std::printf("%-8s %8.0f requests/s  (%ld requests, %ld failed)  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
                name, result.requests / result.seconds, result.requests, result.failures,
                percentile(result.latenciesMs, 0.50), percentile(result.latenciesMs, 0.99),
                percentile(result.latenciesMs, 1.0));
}

// Codex answers at once with a fixed list.
class ImmediateBridge : public CodexBridging {
public:
    QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> listThreads() override {
        QList<WorkContextItem> items;
        for (int i = 0; i < 5; ++i) {
            WorkContextItem item;
            // One digit completes the last group to twelve characters, so i must stay below 10 for
            // the id to keep its UUID shape.
            item.id = QStringLiteral("0199a000-0000-7000-8000-00000000000%1").arg(i);
            item.title = QStringLiteral("Task %1").arg(i);
            item.projectDirectory = QStringLiteral("/home/user/project%1").arg(i);
            // Each task is one second more recent than the one before, so the five have a definite
            // order by time.
            item.recency = QDateTime::fromSecsSinceEpoch(1'750'000'000 + i, Qt::UTC);
            items.append(item);
        }
        co_return items;
    }
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &, const QString &) override {
        co_return QueueDeliveryOutcome::queued(0);
    }
};

// Six ways to go wrong: no valid request line, a 20 KiB header that never ends, a body length in
// the tens of gigabytes, a wrong code, bytes that are not UTF-8 in the path, and a broken percent
// escape. The last carries the right code, so authorisation alone is no reason to refuse it.
std::vector<std::string> malformedRequests() {
    return {
        "GARBAGE\r\n\r\n",
        std::string("GET /v1/threads HTTP/1.1\r\nX: ") + std::string(20 * 1024, 'a'),
        "POST /v1/send HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
        "GET /v1/threads HTTP/1.1\r\nAuthorization: Bearer " + code + "x\r\n\r\n",
        "GET /\xff\xfe HTTP/1.1\r\n\r\n",
        "GET /v1/threads/%zz/messages HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n\r\n",
    };
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    // Client and server share this process, so each loopback connection takes two descriptors.
    // Holding 1,000 idle ones needs over 2,000, more than the common soft limit of 1,024.
    bench::raiseDescriptorLimit();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;

    LANRemoteServer::Options options;
    options.advertise = false;
    // No session files: every task's last reply is looked for and not found.
    QTemporaryDir sessions;
    LANRemoteServer server(
        RemoteRouteServices{.pairingCode = QString::fromStdString(code),
                            .executorID = QUuid::createUuid(),
                            .bridge = std::make_shared<ImmediateBridge>(),
                            .reader = std::make_shared<CodexSessionReplyReader>(sessions.path())},
        options);
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // Read after start() has succeeded, when a port is there to be unwrapped.
    const quint16 port = *server.port();
    std::printf("server on port %u, %d cores\n", port, QThread::idealThreadCount());

    // The clients run on their own threads; the server answers on this one.
    std::thread driver([&] {
        const std::string ping = "GET /v1/ping HTTP/1.1\r\nHost: bench\r\n\r\n";
        const std::string threads = "GET /v1/threads HTTP/1.1\r\nAuthorization: Bearer " + code + "\r\n\r\n";
        // One untimed request before the measurements takes the cost of first use.
        roundTrip(port, ping);
        print("ping", load(port, ping, 50, seconds));
        print("threads", load(port, threads, 50, seconds));

        // The baseline is taken after both load phases, so memory they left behind is not charged
        // to the malformed requests.
        const long before = residentKiB();
        const std::vector<std::string> malformed = malformedRequests();
        std::vector<std::thread> senders;
        for (int t = 0; t < 10; ++t) {
            senders.emplace_back([&, t] {
                for (int i = 0; i < 1000; ++i) {
                    // The senders walk through the list from different offsets: the first starts
                    // at entry 0 and the second at 1000 % 6 = 4. Over 10,000 requests each kind is
                    // sent 1,666 or 1,667 times.
                    roundTrip(port, malformed[static_cast<std::size_t>(t * 1000 + i) % malformed.size()]);
                }
            });
        }
        for (std::thread &sender : senders) {
            sender.join();
        }
        const long afterMalformed = residentKiB();

        // Two rounds: a second round that does not grow shows the first one's growth is the
        // allocator keeping freed memory, not a leak; malloc_trim then hands it back.
        for (int round = 1; round <= 2; ++round) {
            std::vector<int> idle;
            for (int i = 0; i < 1000; ++i) {
                const int fd = connectTo(port);
                // A refused connection is skipped, so the report prints the number really held and
                // not the 1,000 attempted.
                if (fd >= 0) {
                    // Half a head: the connection waits for more.
                    ::send(fd, "GET /v1/ping HTTP/1.1\r\n", 23, MSG_NOSIGNAL);
                    idle.push_back(fd);
                }
            }
            // These pings run one after another while the idle connections are still open. A
            // failed one is reported, but its time stays among the samples.
            std::vector<double> normal;
            for (int i = 0; i < 200; ++i) {
                const auto start = Clock::now();
                const int status = roundTrip(port, ping);
                normal.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (status != 200) {
                    std::printf("normal client failed while idle connections were held\n");
                }
            }
            const long withIdle = residentKiB();
            std::printf("idle     round %d: %zu connections held open; a normal client's ping p50 %.2f ms "
                        "p99 %.2f ms\n",
                        round, idle.size(), percentile(normal, 0.5), percentile(normal, 0.99));
            for (int fd : idle) {
                ::close(fd);
            }
            // The server sees the peers go within a few event-loop turns; a second is ample.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Both rounds are compared with the same baseline from before the malformed requests,
            // so the growth of the second can be read directly against the first.
            const long afterIdle = residentKiB();
            std::printf(
                "memory   round %d: %ld KiB while held (%+ld KiB), %ld KiB once they are gone (%+ld KiB)\n",
                round, withIdle, withIdle - before, afterIdle, afterIdle - before);
        }
        malloc_trim(0);
        const long trimmed = residentKiB();
        std::printf("memory   resident %ld KiB before, %ld KiB after 10,000 malformed requests (%+ld KiB), "
                    "%ld KiB after both idle rounds and malloc_trim (%+ld KiB)\n",
                    before, afterMalformed, afterMalformed - before, trimmed, trimmed - before);
        // The quit is queued to the application's thread because this code runs on another one. A
        // queued call also waits for the event loop, so it cannot be lost by arriving before
        // exec().
        QMetaObject::invokeMethod(
            &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    // Runs the server until the driver has finished all phases. Connections made before the loop
    // starts wait in the listening socket's queue.
    const int status = application.exec();
    // Joined before the server is asked for its count, so no client thread is still at work and
    // the table is read on the thread the server runs on.
    driver.join();
    std::printf("connections left in the table: %lld\n", static_cast<long long>(server.connectionCount()));
    return status;
}
