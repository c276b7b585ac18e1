/*
 * Runs a HookEventMonitor on a real JSON-lines log in a temporary folder and checks which lines
 * turn into notifications. The watching fixture seeds the log with one old Stop line and starts
 * the monitor; its tests then append to, truncate or replace the file and wait on the monitor's
 * offset or on the recorded notifications. Silence can't be waited for directly, so tests append a
 * marker line and look at the notifier once the offset has passed it. The parameterised suite at
 * the end needs neither log nor monitor: it feeds single lines to the static function that makes
 * the notification text, once per language.
 */
#include "shell/hook_event_monitor.h"

#include "l10n/l10n.h"
#include "recording_notifier.h"
#include "support/run_task.h"
#include "support/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Has no newline of its own, so a test can cut it in two and decide when the line becomes
// complete. The last part of cwd, "demo", is what shows up in the expected body.
const char *stopLine =
    R"({"hook_event_name":"Stop","cwd":"/work/demo","received_at":"2026-01-01T00:00:00Z"})";

class HookEventMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        // QFile creates a missing file but not a missing folder, so append() would fail without
        // this. The log itself is not created here, which the test without a log relies on.
        QDir().mkpath(folder.filePath(QStringLiteral(".brisklet")));
        log = folder.filePath(QStringLiteral(".brisklet/hook-events.jsonl"));
    }

    // The file is closed on return, so the bytes have left QFile's buffer and logSize() counts
    // them. A failed ASSERT leaves only this helper, not the calling test.
    void append(const QByteArray &bytes) {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }

    QStringList bodies() const {
        QStringList result;
        for (const auto &notification : notifier.posted) {
            result.append(notification.body);
        }
        return result;
    }

    // A new QFileInfo for each call, because one object may keep the size it read first.
    qint64 logSize() const { return QFileInfo(log).size(); }

    // A line that is no Stop event: once the monitor has read past it, it has read and
    // handled everything written before it.
    static constexpr const char *markerLine = R"({"hook_event_name":"SessionStart"})";

    TempSettings settings;
    QTemporaryDir folder;
    QString log;
    RecordingNotifier notifier;
};

class HookEventMonitorWatching : public HookEventMonitorTest {
protected:
    void SetUp() override {
        HookEventMonitorTest::SetUp();
        // Also brings the log into existence: start() on a missing file leaves isWatching() false.
        append(QByteArray(stopLine) + "\n"); // an old event
        watcher = std::make_unique<HookEventMonitor>(log, notifier);
        watcher->start();
        ASSERT_TRUE(watcher->isWatching());
    }

    // Returns once the monitor has read up to `end` (the whole log by default).
    bool waitForReadTo(std::optional<qint64> end = std::nullopt) {
        // Without `end` the size is read again at each poll. The posted events are run afterwards
        // so that work still queued is done before the caller looks at the notifier.
        return waitUntil([&] { return watcher->offset() == end.value_or(logSize()); }) &&
               processPostedEvents();
    }

    // Writes the marker and waits until the monitor has read it.
    bool readThroughMarker() {
        append(QByteArray(markerLine) + "\n");
        return waitForReadTo();
    }

    // Belongs to the derived fixture, so it is destroyed before the notifier and the folder of the
    // base, both of which it uses while it runs.
    std::unique_ptr<HookEventMonitor> watcher;
};

TEST_F(HookEventMonitorWatching, OldLinesAreSkippedAndEachNewStopNotifiesOnceInOrder) {
    EXPECT_EQ(watcher->offset(), logSize()); // the old event is behind the start
    ASSERT_TRUE(readThroughMarker());
    EXPECT_TRUE(notifier.posted.isEmpty());

    // Two events in one write must give two notifications, and the slash at the end of
    // "/x/second/" must not make the folder name empty.
    append(QByteArray(stopLine) + "\n" + R"({"hook_event_name":"Stop","cwd":"/x/second/"})" + "\n");
    ASSERT_TRUE(waitUntil([&] { return notifier.posted.size() == 2; }));
    EXPECT_EQ(bodies(), (QStringList{QStringLiteral("Codex finished a turn in demo"),
                                     QStringLiteral("Codex finished a turn in second")}));
    EXPECT_EQ(notifier.posted[0].title, QStringLiteral("Brisklet"));
    EXPECT_NE(notifier.posted[0].identifier, notifier.posted[1].identifier);
    // A count of 2 could still grow; reading on to a later line rules out a late duplicate.
    ASSERT_TRUE(readThroughMarker());
    EXPECT_EQ(notifier.posted.size(), 2);
}

TEST_F(HookEventMonitorWatching, ALineWrittenInTwoPiecesNotifiesOnceWhenComplete) {
    const QByteArray line(stopLine);
    // The marker in the same write shows when the monitor has looked at the unfinished line.
    append(QByteArray(markerLine) + "\n" + line.left(20));
    // Only whole lines move the offset. The 20 bytes without a newline stay unread, so it stops 20
    // short of the size, and the line is later parsed in one piece.
    ASSERT_TRUE(waitForReadTo(logSize() - 20));
    EXPECT_TRUE(notifier.posted.isEmpty());
    append(line.mid(20) + "\n");
    ASSERT_TRUE(waitUntil([&] { return notifier.posted.size() == 1; }));
    EXPECT_EQ(notifier.posted[0].body, QStringLiteral("Codex finished a turn in demo"));
    ASSERT_TRUE(readThroughMarker());
    EXPECT_EQ(notifier.posted.size(), 1);
}

TEST_F(HookEventMonitorWatching, ATruncatedLogIsReadAgainFromItsStart) {
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // Waiting for 0 keeps the cut and the next append from reaching the monitor as a single
    // change.
    ASSERT_TRUE(waitForReadTo(0)); // the cut is seen on its own
    append(R"({"hook_event_name":"Stop"})"
           "\n");
    ASSERT_TRUE(waitUntil([&] { return notifier.posted.size() == 1; }));
    EXPECT_EQ(notifier.posted[0].body, QStringLiteral("Codex finished a turn"));
}

TEST_F(HookEventMonitorWatching, ALogReplacedByANewFileIsWatchedAgain) {
    // QSaveFile writes a temporary file and renames it over the log on commit(), so the path then
    // leads to a different file than the one first watched.
    QSaveFile replacement(log);
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write(QByteArray(R"({"hook_event_name":"Stop","cwd":"/r/replaced"})") + "\n");
    ASSERT_TRUE(replacement.commit());
    ASSERT_TRUE(waitUntil([&] { return notifier.posted.size() == 1; }));
    EXPECT_EQ(notifier.posted[0].body, QStringLiteral("Codex finished a turn in replaced"));

    // The first notification could come from a single read at the time of the swap; this one needs
    // a watch on the new file.
    append(QByteArray(stopLine) + "\n");
    ASSERT_TRUE(waitUntil([&] { return notifier.posted.size() == 2; }));
}

TEST_F(HookEventMonitorWatching, StoppedMonitorIsSilentAndRestartBeginsAtTheEnd) {
    watcher->stop();
    EXPECT_FALSE(watcher->isWatching());
    const qint64 offsetWhenStopped = watcher->offset();
    append(QByteArray(stopLine) + "\n");
    // The offset is not meant to move, so there is nothing to wait for; running the posted events
    // gives a wrong notification its chance to appear.
    ASSERT_TRUE(processPostedEvents());
    EXPECT_TRUE(notifier.posted.isEmpty());
    EXPECT_EQ(watcher->offset(), offsetWhenStopped);

    watcher->start();
    EXPECT_EQ(watcher->offset(), logSize()); // the line written while stopped stays unread
    append(QByteArray(stopLine) + "\n");
    ASSERT_TRUE(waitUntil([&] { return notifier.posted.size() == 1; }));
    ASSERT_TRUE(readThroughMarker());
    EXPECT_EQ(notifier.posted.size(), 1);
}

TEST_F(HookEventMonitorTest, StartWithoutALogDoesNothingAndCreatesNothing) {
    HookEventMonitor missing(log, notifier);
    missing.start();
    EXPECT_FALSE(missing.isWatching());
    EXPECT_FALSE(QFile::exists(log));
}

// A missing text means that the line gives no notification at all, which differs from an empty
// body. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct LineCase {
    const char *name;
    const char *line;
    std::optional<const char *> english;
    std::optional<const char *> chinese;
};

// GoogleTest finds this by argument lookup; without it a failure would show the struct as raw
// bytes.
void PrintTo(const LineCase &c, std::ostream *out) {
    *out << c.name;
}

class HookEventLines : public testing::TestWithParam<LineCase> {
protected:
    TempSettings settings;
};

TEST_P(HookEventLines, BodyInEachLanguage) {
    const LineCase &c = GetParam();
    const QString line = QString::fromUtf8(c.line);
    // Turned into QString so that the comparison is between texts, not between pointers.
    auto expected = [](std::optional<const char *> text) {
        return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
    };
    // The preference is changed between two calls on the same line, so the language has to be
    // looked up per call.
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    EXPECT_EQ(HookEventMonitor::stopNotificationBody(line), expected(c.english));
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(HookEventMonitor::stopNotificationBody(line), expected(c.chinese));
}

// A string in hook_event_name decides; otherwise "event" does, and with neither the line counts as
// a Stop. So the number 7 leads to "Start" and no text, while {"cwd":"/p/q"} notifies. The match
// is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Lines, HookEventLines,
    testing::Values(LineCase{"StopWithFolder", R"({"hook_event_name":"Stop","cwd":"/Users/me/demo"})",
                             "Codex finished a turn in demo", "Codex 在 demo 跑完了一轮"},
                    LineCase{"StopWithoutFolder", R"({"hook_event_name":"Stop"})", "Codex finished a turn",
                             "Codex 跑完了一轮"},
                    LineCase{"EventMemberStop", R"({"event":"Stop","cwd":"/p/q"})",
                             "Codex finished a turn in q", "Codex 在 q 跑完了一轮"},
                    LineCase{"NoNameMeansStop", R"({"cwd":"/p/q"})", "Codex finished a turn in q",
                             "Codex 在 q 跑完了一轮"},
                    LineCase{"NonStringNameFallsBackToEvent", R"({"hook_event_name":7,"event":"Start"})",
                             std::nullopt, std::nullopt},
                    LineCase{"LowerCaseStop", R"({"hook_event_name":"stop"})", std::nullopt, std::nullopt},
                    LineCase{"OtherEvent", R"({"hook_event_name":"PreToolUse"})", std::nullopt, std::nullopt},
                    LineCase{"NotJson", "{\"hook_event_name\":\"Stop\"", std::nullopt, std::nullopt},
                    LineCase{"NotAnObject", R"(["Stop"])", std::nullopt, std::nullopt},
                    LineCase{"Blanks", "   ", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

} // namespace
