#pragma once

#include "codex/codex_bridging.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// The middle of the runs' figures: robust against the odd run a busy machine slows down.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Writes a fixture file, making its folder; a bench cannot go on without it.
inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A Codex that lists nothing and queues at once, so only our own work is timed.
class IdleBridge : public CodexBridging {
public:
    QCoro::Task<std::expected<QList<WorkContextItem>, CodexBridgeError>> listThreads() override {
        co_return QList<WorkContextItem>{};
    }
    QCoro::Task<QueueDeliveryOutcome> queue(const QString &, const QString &) override {
        co_return QueueDeliveryOutcome::queued(0);
    }
};

} // namespace bench
