// Zorn session reader timings: listing 1,000 top-level sessions (zstd logs, each
// with its projection cache file) spread over 20 projects, and reading the
// messages of one log of about 10 MB. Medians of repeated runs. First, the peak
// memory that reading a log of 80 MB of two-byte lines adds.

#include "agents/zorn/zorn_session_reader.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using bench::median;
using bench::writeFile;

// Project numbers wrap at 20, so each project gets 1,000 / 20 = 50 sessions.
constexpr int sessionCount = 1'000;
constexpr int projectCount = 20;
constexpr int runs = 15;

// Allocates the worst-case size first, so one ZSTD_compress call has room, then trims the array to
// the bytes written. Each call yields one complete frame, which is what lets measureShortLines
// join copies end to end.
QByteArray compress(const QByteArray &bytes) {
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(bytes.size()))), Qt::Uninitialized);
    const size_t size =
        ZSTD_compress(out.data(), size_t(out.size()), bytes.constData(), size_t(bytes.size()), 3);
    out.resize(qsizetype(size));
    return out;
}

// One header line, then a user line and an assistant line per message: logLines(20) gives 41 lines
// and logLines(15'000) gives 30,001.
QByteArray logLines(int messages) {
    QByteArray text = R"({"version":4,"cwd":"/home/ana/app"})"
                      "\n";
    for (int i = 0; i < messages; ++i) {
        // Times rise strictly through the log: for i = 2 the user line is stamped 2,000 after the
        // base and its answer 2,500. The base is a double because the value is too large for int.
        const QJsonObject user{
            {"type", "user/message"},
            {"time", 1'700'000'000'000.0 + i * 1000},
            {"data",
             QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"},
                                                            {"text", QStringLiteral("Question %1: why does "
                                                                                    "the loader stall on "
                                                                                    "large folders?")
                                                                         .arg(i)}}}}}}};
        // The text sits one level deeper here, under data.message.content, while the user line has
        // data.content. The 400 padding letters make up over half of the log's size: 15,000
        // answers carry 6 MB of them.
        const QJsonObject assistant{
            {"type", "assistant/message"},
            {"time", 1'700'000'000'500.0 + i * 1000},
            {"data",
             QJsonObject{
                 {"message",
                  QJsonObject{{"content",
                               QJsonArray{QJsonObject{
                                   {"type", "text"},
                                   {"text", QString(400, u'a') + QStringLiteral(" answer %1").arg(i)}}}}}}}}};
        text += QJsonDocument(user).toJson(QJsonDocument::Compact) + '\n';
        text += QJsonDocument(assistant).toJson(QJsonDocument::Compact) + '\n';
    }
    return text;
}

void seed(const QString &home) {
    // Compressed once and written for every session, so seeding costs one compression; only the
    // folder, id and cache differ between sessions.
    const QByteArray smallLog = compress(logLines(20));
    for (int i = 0; i < sessionCount; ++i) {
        const QString project = QStringLiteral("--home-ana-project%1--").arg(i % projectCount);
        const QString id = QStringLiteral("session-2026%1").arg(i, 6, 10, QLatin1Char('0'));
        writeFile(home + QStringLiteral("/.zorn/sessions/") + project + u'/' + id +
                      QStringLiteral("/session.v4.jsonl.zstd"),
                  smallLog);
        // The cwd here follows the project number, while the log header says /home/ana/app for
        // every session; the title exists only in this file.
        const QJsonObject cache{
            {"record",
             QJsonObject{
                 {"identity",
                  QJsonObject{{"cwd", QStringLiteral("/home/ana/project%1").arg(i % projectCount)}}},
                 {"rows",
                  QJsonObject{{"title", QJsonObject{{"val", QStringLiteral("Session %1").arg(i)}}},
                              {"turnOutline",
                               QJsonObject{{"val", QJsonObject{{"turns", QJsonArray{QJsonObject{
                                                                             {"prompt", "Fix it"}}}}}}}}}}}}};
        writeFile(home + QStringLiteral("/.zorn/storages/session_projcache/sessions/") + id +
                      QStringLiteral(".json"),
                  QJsonDocument(cache).toJson(QJsonDocument::Compact));
    }
}

// The process's high-water mark, which does not fall when memory is freed. Linux reports it in
// kilobytes.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 80 MB of "x\n" as 80 concatenated frames of 1 MB, so writing it costs 1 MB.
void measureShortLines(const QString &home) {
    // 512 * 1024 repeats of two bytes are 1 MiB per frame, so the 80 frames decode to 41,943,040
    // lines.
    const QByteArray frame = compress(QByteArray("x\n").repeated(512 * 1024));
    QByteArray log = frame.repeated(80);
    writeFile(home + QStringLiteral("/.zorn/sessions/--home-ana-lines--/session-lines/session.v4.jsonl.zstd"),
              log);
    log.clear();
    // Taken after the log is built and cleared, so the memory spent on writing the file is already
    // in the mark and only growth beyond it counts for the reader.
    const long before = peakKilobytes();
    const qsizetype read =
        ZornSessionReader::inHome(home).messages(QStringLiteral("session-lines"), 100).size();
    std::printf("zorn messages of 80 MB of two-byte lines: %lld returned, peak memory +%.0f MB\n",
                static_cast<long long>(read), double(peakKilobytes() - before) / 1024.0);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    // First, while the process is small, so the peak it adds shows.
    measureShortLines(home.path());
    seed(home.path());
    const QByteArray bigText = logLines(15'000);
    writeFile(home.path() +
                  QStringLiteral("/.zorn/sessions/--home-ana-big--/session-big/session.v4.jsonl.zstd"),
              compress(bigText));
    // By now home holds 1,002 logs: the 1,000 seeded ones, session-lines and session-big.
    const ZornSessionReader reader = ZornSessionReader::inHome(home.path());

    std::vector<double> listing;
    std::vector<double> reading;
    qsizetype listed = 0;
    qsizetype read = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        listed = reader.sessions(sessionCount + 1).size();
        listing.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        read = reader.messages(QStringLiteral("session-big"), 100).size();
        reading.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The target is only printed: a slow run still exits with 0.
    std::printf("zorn sessions listed: %lld, median %.1f ms (target < 200 ms)\n",
                static_cast<long long>(listed), median(listing));
    std::printf("zorn messages of a %.1f MB log: %lld returned, median %.1f ms\n",
                double(bigText.size()) / 1e6, static_cast<long long>(read), median(reading));
    return 0;
}
