#pragma once

#include <QByteArray>
#include <QSet>

#include <condition_variable>
#include <mutex>
#include <thread>

// Drains one output pipe of a run on a thread of its own, keeping at most
// `maximumByteCount` bytes and discarding the rest, so the child never blocks
// on a full pipe.
class OutputReader {
public:
    // Takes ownership of the pipe's read end.
    OutputReader(int descriptor, qsizetype maximumByteCount);
    ~OutputReader();
    OutputReader(const OutputReader &) = delete;
    OutputReader &operator=(const OutputReader &) = delete;

    void start();
    // Waits up to `seconds` for end of file, then stops reading and returns
    // what was captured.
    QByteArray finish(double seconds);
    // What was captured so far.
    QByteArray snapshot();
    // Whether a complete captured line so far is a JSON response carrying this
    // "id". Each line is decoded once.
    bool sawResponse(qint64 id);

private:
    void readUntilEnd();
    void markFinished();
    void scanCompleteJSONLines();

    int m_descriptor;
    int m_wakeDescriptor;
    const qsizetype m_maximumByteCount;
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable m_finishedCondition;
    QByteArray m_data;
    bool m_didFinish = false;
    qsizetype m_responseScanOffset = 0;
    QSet<qint64> m_responseIDs;
};

// The response id of one app-server line: an object whose "id" (when present
// and not null) is an integer and whose "error" (when present and not null) is
// an object with an integer "code" and a text "message". None otherwise.
std::optional<qint64> responseIDOfLine(const QByteArray &line);
