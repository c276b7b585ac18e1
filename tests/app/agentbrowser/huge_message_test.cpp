#include "browser_fixture.h"

#include "agentbrowser/agent_browser_view.h"
#include "agentbrowser/message_bubble.h"
#include "agentbrowser/message_column.h"
#include "agents/claude_code_adapter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <time.h>

namespace {

qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A timer on the main thread that keeps the longest stretch between two of its ticks,
// in the main thread's own time and on the clock. The thread's time counts only what it
// did itself, so a loaded machine that runs it late does not look like a stall.
class TickWatch {
public:
    TickWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_cpu = threadCpuMs();
        m_timer.start();
    }
    int ticks() const { return m_ticks; }
    qint64 longestWorkMs() const { return m_longestWork; }
    qint64 longestGapMs() const { return m_longestGap; }

private:
    void tick() {
        const qint64 cpu = threadCpuMs();
        m_longestWork = std::max(m_longestWork, cpu - m_cpu);
        m_longestGap = std::max(m_longestGap, m_clock.restart());
        m_cpu = cpu;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_cpu = 0;
    qint64 m_longestWork = 0;
    qint64 m_longestGap = 0;
    int m_ticks = 0;
};

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

class AgentBrowserHugeMessage : public BrowserFixture {};

// A pasted log of 20 MB in one reply: the session opens, its bubble shows the start of the
// reply, and the window keeps answering while it loads.
TEST_F(AgentBrowserHugeMessage, OpensWithTheStartOfTheMessageAndNeverStallsTheWindow) {
    // The shown part ends between an "e" and its combining accent: the cut goes before both.
    const qsizetype accentAt = MessageBubble::shownLength - 1;
    QString reply = QStringLiteral("build step ok; ").repeated(accentAt / 15 + 1).left(accentAt - 1);
    reply += QStringLiteral("e\u0301 ");
    reply += QStringLiteral("build step ok; ").repeated(20 * 1000 * 1000 / 15);
    ASSERT_EQ(reply.mid(accentAt - 1, 2), QStringLiteral("e\u0301"));

    QTemporaryDir root;
    writeFile(
        root.filePath(QStringLiteral("-tmp-huge/5f0c2a8e-huge.jsonl")),
        R"({"type":"user","uuid":"u1","message":{"role":"user","content":"Paste the build log"}})"
        "\n"
        R"({"type":"assistant","uuid":"a1","message":{"role":"assistant","content":[{"type":"text","text":")" +
            reply.toUtf8() + R"("}]}})" + "\n");

    AgentBrowserView view(
        AgentService({std::make_shared<ClaudeCodeAdapter>(root.path())}),
        discovering({testAgent(QStringLiteral("claude"), QStringLiteral("Claude Code"), true)}));
    view.resize(900, 620);
    // Showing the window starts the session's loading.
    view.show();
    TickWatch watch;

    MessageBubble *bubble = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto bubbles = view.messageColumn()->transcript()->findChildren<MessageBubble *>();
            bubble = bubbles.size() == 2 ? bubbles[1] : nullptr;
            return bubble && bubble->isVisible() && bubble->width() > 0;
        },
        60000));
    // The reply's start up to the split "é", then "…".
    const QString shown = bubble->text();
    EXPECT_EQ(shown.size(), accentAt);
    EXPECT_TRUE(shown == reply.left(accentAt - 1) + QStringLiteral("…"));

    // Drawn, then made selectable by the pointer and drawn again.
    PaintCounter counter;
    bubble->installEventFilter(&counter);
    bubble->update();
    ASSERT_TRUE(waitUntil([&] { return counter.paints > 0; }, waitLimit));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bubble->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(bubble, &enter);
    ASSERT_TRUE(bubble->textInteractionFlags() & Qt::TextSelectableByMouse);
    const int painted = counter.paints;
    bubble->update();
    ASSERT_TRUE(waitUntil([&] { return counter.paints > painted; }, waitLimit));
    const int ticksBefore = watch.ticks();
    ASSERT_TRUE(waitUntil([&] { return watch.ticks() > ticksBefore; }, waitLimit));

    // At most a frame or two of the main thread's own work between ticks; on the clock, a
    // wait on the reading thread would show, with room for a machine busy with other work.
    EXPECT_LT(watch.longestWorkMs(), 100);
    EXPECT_LT(watch.longestGapMs(), 1000);
}

// A session of long pasted logs, one after another (a file of hundreds of megabytes), then
// a short exchange: the window lays out only the bubbles on screen or near it, so neither
// opening the session nor scrolling through it to its last message stalls the window.
TEST_F(AgentBrowserHugeMessage, ASessionOfManyLongMessagesOpensAndScrollsWithoutStalling) {
    // Each message longer than a bubble shows; every second one the user's.
    const QString log = QStringLiteral("compiling module %1 of the parser; ok. ").repeated(2500);
    QByteArray file;
    for (int i = 0; i < 120; ++i) {
        const char *role = i % 2 ? "assistant" : "user";
        file += QByteArray(R"({"type":")") + role + R"(","uuid":"m)" + QByteArray::number(i) +
                R"(","message":{"role":")" + role + R"(","content":[{"type":"text","text":")" +
                log.arg(i).toUtf8() + R"("}]}})" + "\n";
    }
    const QStringList lastTexts{QStringLiteral("Did it build?"), QStringLiteral("Yes, all green."),
                                QStringLiteral("Thanks")};
    for (int i = 0; i < lastTexts.size(); ++i) {
        const char *role = i % 2 ? "assistant" : "user";
        file += QByteArray(R"({"type":")") + role + R"(","uuid":"s)" + QByteArray::number(i) +
                R"(","message":{"role":")" + role + R"(","content":[{"type":"text","text":")" +
                lastTexts[i].toUtf8() + R"("}]}})" + "\n";
    }
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("-tmp-logs/7a1d3c9e-logs.jsonl")), file);

    AgentBrowserView view(
        AgentService({std::make_shared<ClaudeCodeAdapter>(root.path())}),
        discovering({testAgent(QStringLiteral("claude"), QStringLiteral("Claude Code"), true)}));
    view.resize(900, 620);
    view.show();
    TickWatch watch;

    // Laying out all 80 bubbles at once takes the main thread a second or more of its own
    // time (over 2 s on a slow machine); one or two bubbles on screen take tens of
    // milliseconds. The bound leaves room for a slow machine busy with other work and still
    // catches the whole transcript laid out at once.
    const auto expectNoStall = [&watch] {
        EXPECT_LT(watch.longestWorkMs(), 250);
        EXPECT_LT(watch.longestGapMs(), 1000);
    };
    auto *transcript = view.findChild<QAbstractScrollArea *>(QStringLiteral("transcriptScroll"));
    ASSERT_NE(transcript, nullptr);
    const auto shownBubble = [&](const QString &text) -> MessageBubble * {
        for (MessageBubble *bubble : view.messageColumn()->transcript()->findChildren<MessageBubble *>()) {
            const QRect onScreen(bubble->mapTo(transcript->viewport(), QPoint()), bubble->size());
            if (bubble->isVisible() && bubble->text() == text &&
                transcript->viewport()->rect().intersects(onScreen)) {
                return bubble;
            }
        }
        return nullptr;
    };
    // The last 80 messages: 77 logs from the 44th on, then the short exchange.
    ASSERT_TRUE(waitUntil(
        [&] { return view.state().messages().size() == 80 && !view.state().loadingMessages(); }, 60000));
    const QString firstShown = MessageBubble::shownText(log.arg(43));
    ASSERT_EQ(firstShown.size(), MessageBubble::shownLength);
    ASSERT_TRUE(firstShown.endsWith(QStringLiteral("…")));
    ASSERT_TRUE(waitUntil([&] { return shownBubble(firstShown) != nullptr; }, waitLimit));
    EXPECT_FALSE(shownBubble(firstShown)->isUserMessage()); // m43, an assistant's

    // A few pages down as the user reads on, then the scroll bar dragged to its end: the
    // last message is on screen, whole at the bottom, while the rows around it are measured.
    QScrollBar *bar = transcript->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    for (int page = 0; page < 12; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        const int ticksBefore = watch.ticks();
        ASSERT_TRUE(waitUntil([&] { return watch.ticks() > ticksBefore; }, waitLimit));
    }
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return shownBubble(lastTexts.last()) != nullptr; }, waitLimit));
    MessageBubble *last = shownBubble(lastTexts.last());
    EXPECT_TRUE(last->isUserMessage());
    EXPECT_LE(last->mapTo(transcript->viewport(), QPoint(0, last->height())).y(),
              transcript->viewport()->height());
    const int ticksBefore = watch.ticks();
    ASSERT_TRUE(waitUntil([&] { return watch.ticks() > ticksBefore; }, waitLimit));

    EXPECT_EQ(bar->value(), bar->maximum());
    expectNoStall();

    // A narrower window measures the rows on screen again; the end stays in view and the
    // rows shown fit the new width and lie one under the other.
    view.resize(760, 620);
    ASSERT_TRUE(waitUntil(
        [&] {
            MessageBubble *bubble = shownBubble(lastTexts.last());
            return bubble && bubble->mapTo(transcript->viewport(), QPoint(0, bubble->height())).y() <=
                                 transcript->viewport()->height();
        },
        waitLimit));
    EXPECT_EQ(bar->value(), bar->maximum());
    QList<QRect> rows;
    for (MessageBubble *bubble : view.messageColumn()->transcript()->findChildren<MessageBubble *>()) {
        if (bubble->isVisible()) {
            rows.append(bubble->parentWidget()->geometry());
            EXPECT_LE(rows.last().right(), view.messageColumn()->transcript()->width());
        }
    }
    std::sort(rows.begin(), rows.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].top(), rows[i - 1].bottom());
    }

    expectNoStall();
}
