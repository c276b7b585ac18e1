#include "controlled_agent_adapter.h"

#include "agentbrowser/message_bubble.h"
#include "agentbrowser/transcript_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A long exchange whose replies are wide letters in long words: each row is taller than its
// guess from the text, so measuring a row moves every row after it.
QList<AgentMessage> longExchange() {
    QList<AgentMessage> messages;
    for (int i = 0; i < 40; ++i) {
        const bool user = i % 2 == 0;
        const QString text =
            user ? QStringLiteral("Question %1: what about the next module?").arg(i)
                 : QStringLiteral("Reply %1 ").arg(i) +
                       QStringLiteral("WMWMWMWMWMWMWMWMWMWMWMWMWM MWMWMWMWMW ").repeated(3 + i % 5);
        messages.append(testMessage(QStringLiteral("m%1").arg(i),
                                    user ? AgentMessage::Role::user : AgentMessage::Role::assistant, text));
    }
    return messages;
}

// The view shown at a fixed size with the exchange, its first rows laid out.
class TranscriptViewTest : public testing::Test {
protected:
    TranscriptViewTest() {
        view.resize(520, 420);
        view.setMessages(messages);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QScrollBar *bar() const { return view.verticalScrollBar(); }

    // The bubble of message `index` when it is laid out on screen, or null.
    MessageBubble *bubbleOnScreen(qsizetype index) const {
        for (MessageBubble *bubble : view.content()->findChildren<MessageBubble *>()) {
            if (bubble->isVisible() && bubble->text() == messages[index].text &&
                view.viewport()->rect().intersects(onScreen(bubble))) {
                return bubble;
            }
        }
        return nullptr;
    }

    QRect onScreen(const QWidget *bubble) const {
        return {bubble->mapTo(view.viewport(), QPoint()), bubble->size()};
    }

    // The bubble on screen nearest to the middle of it.
    MessageBubble *bubbleInTheMiddle() const {
        const int middle = view.viewport()->height() / 2;
        MessageBubble *nearest = nullptr;
        for (MessageBubble *bubble : view.content()->findChildren<MessageBubble *>()) {
            const QRect shown = onScreen(bubble);
            if (bubble->isVisible() && view.viewport()->rect().contains(shown) &&
                (!nearest ||
                 std::abs(shown.center().y() - middle) < std::abs(onScreen(nearest).center().y() - middle))) {
                nearest = bubble;
            }
        }
        return nearest;
    }

    const QList<AgentMessage> messages = longExchange();
    TranscriptView view;
};

// Home and End, also with Ctrl, go to the first and to the last message, from the transcript
// or from a bubble clicked in it, and from wherever the transcript was scrolled to.
TEST_F(TranscriptViewTest, HomeAndEndGoToTheFirstAndTheLastMessage) {
    ASSERT_GT(bar()->maximum(), 4 * view.viewport()->height());
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool fromBubble;
    } cases[] = {
        {"End", Qt::Key_End, Qt::NoModifier, false},
        {"Home", Qt::Key_Home, Qt::NoModifier, false},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, false},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, false},
        {"End in a bubble", Qt::Key_End, Qt::NoModifier, true},
        {"Home in a bubble", Qt::Key_Home, Qt::NoModifier, true},
        {"Ctrl+End in a bubble", Qt::Key_End, Qt::ControlModifier, true},
        {"Ctrl+Home in a bubble", Qt::Key_Home, Qt::ControlModifier, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Half-way down, neither message on screen.
        bar()->setValue(bar()->maximum() / 2);
        ASSERT_EQ(bubbleOnScreen(0), nullptr);
        ASSERT_EQ(bubbleOnScreen(messages.size() - 1), nullptr);
        if (c.fromBubble) {
            MessageBubble *bubble = bubbleInTheMiddle();
            ASSERT_NE(bubble, nullptr);
            // The pointer over it makes its text selectable, and a click focuses it.
            QTest::mouseMove(bubble, QPoint(4, 4));
            QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(4, 4));
            ASSERT_EQ(QApplication::focusWidget(), bubble);
        } else {
            view.setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), &view);
        }

        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        if (c.key == Qt::Key_Home) {
            MessageBubble *first = bubbleOnScreen(0);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(bar()->value(), 0);
            EXPECT_GT(onScreen(first).top(), 0);
        } else {
            MessageBubble *last = bubbleOnScreen(messages.size() - 1);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(bar()->value(), bar()->maximum());
            EXPECT_LT(onScreen(last).bottom(), view.viewport()->height());
        }
    }
}

// Scrolled up from the end a step at a time, the rows above come near the screen and are
// measured, each taller than its guess: what is on screen still moves by the step alone.
TEST_F(TranscriptViewTest, RowsMeasuredAboveTheScreenDoNotMoveWhatIsOnIt) {
    view.setFocus(Qt::OtherFocusReason);
    bar()->setValue(bar()->maximum());
    ASSERT_NE(bubbleOnScreen(messages.size() - 1), nullptr);
    const int step = bar()->singleStep();
    int steps = 0;
    while (bar()->value() > 0) {
        ASSERT_LT(++steps, 1000);
        MessageBubble *shown = bubbleInTheMiddle();
        ASSERT_NE(shown, nullptr) << "at " << bar()->value();
        const int before = onScreen(shown).top();
        const int scrollable = bar()->value();
        QTest::keyClick(&view, Qt::Key_Up);
        ASSERT_EQ(onScreen(shown).top() - before, std::min(step, scrollable))
            << "a step up from " << scrollable << " of " << bar()->maximum();
    }
    EXPECT_NE(bubbleOnScreen(0), nullptr);
}

} // namespace
