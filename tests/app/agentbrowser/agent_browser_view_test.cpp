/*
 * Drives a complete AgentBrowserView with synthetic clicks and key presses, and checks what its
 * three columns, the composer and the message bubbles show. The data comes from the fixture's
 * codex, claude and zorn adapters, which a test either scripts ahead or answers call by call to
 * hold a load or send in progress. Answers needed for the first load must be set before
 * shownView(), which returns once a session is selected and its messages have loaded. From there a
 * test acts on a widget, waits for the view's state to settle, and compares widgets with state.
 * BusyBar and BrowserRowDelegate are also tested on their own, without the view.
 */
#include "browser_fixture.h"

#include "agentbrowser/agent_browser_layout.h"
#include "agentbrowser/agent_browser_view.h"
#include "agentbrowser/agent_list_column.h"
#include "agentbrowser/browser_row_delegate.h"
#include "agentbrowser/busy_bar.h"
#include "agentbrowser/message_bubble.h"
#include "agentbrowser/message_column.h"
#include "agentbrowser/session_list_column.h"
#include "design/brisklet_fonts.h"
#include "design/elided_label.h"
#include "design/line_limited_text.h"
#include "inbox/send_mark_button.h"
#include "store/queue_delivery_outcome.h"
#include "support/picking_list_check.h"
#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Reads the titles from the list widget itself rather than from the view's state, so a comparison
// covers both the filtering and the order the user sees.
QStringList rowTitles(QListWidget *list) {
    QStringList titles;
    for (int row = 0; row < list->count(); ++row) {
        titles.append(list->item(row)->text());
    }
    return titles;
}

// The focused control's object name, for readable failures.
QString focusedName() {
    // Qt reports no focus widget while no window of the application is active, hence the fallback
    // name.
    const QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

// visualItemRect() answers in viewport coordinates, so the click is sent to the viewport and not
// to the list. The row must exist and be scrolled into view, or the centre of its rectangle is no
// place to click.
void clickRow(QListWidget *list, int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class AgentBrowserWindow : public BrowserFixture {
protected:
    // Runs before each test body, so a test can replace any of these answers before it calls
    // shownView(). Codex gets two sessions: c1, which the view selects at first, and c2, whose
    // transcript has exactly one message.
    AgentBrowserWindow() {
        codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
        codex->answerMessagesWith("c1", fixParserMessages);
        codex->answerMessagesWith("c2",
                                  QList<AgentMessage>{testMessage("d", AgentMessage::Role::user, "Docs?")});
    }

    // The default width of 900 is what the column widths in the first test are worked out from.
    std::unique_ptr<AgentBrowserView> shownView(QSize size = QSize(900, 620)) {
        auto view = std::make_unique<AgentBrowserView>(service(), discovering(records));
        view->resize(size);
        view->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // method must return the view. On a timeout the failure is recorded and the test goes on
        // with a view that has not finished loading.
        EXPECT_TRUE(waitUntil(
            [&] { return view->state().selectedSession().has_value() && !view->state().loadingMessages(); },
            waitLimit));
        return view;
    }
};

TEST_F(AgentBrowserWindow, FixedColumnsAndATranscriptThatTakesTheRest) {
    auto view = shownView();
    EXPECT_EQ(view->agentColumn()->width(), 190);
    EXPECT_EQ(view->sessionColumn()->width(), 240);
    // The transcript gets what the fixed part leaves. The two columns take 190 + 240 = 430, and 2
    // more pixels are taken outside them, which makes 432 and leaves 468 of 900. After the resize
    // below it is 760 - 432 = 328.
    EXPECT_EQ(view->messageColumn()->width(), 900 - 432);
    view->resize(760, 480);
    ASSERT_TRUE(waitUntil([&] { return view->messageColumn()->width() == 760 - 432; }, waitLimit));
    // The layout helper subtracts the same 432, so 1200 gives 768. For 500 the remainder would be
    // 68, and the result is held at a minimum of 200 instead.
    EXPECT_EQ(AgentBrowserLayout::transcriptWidth(1200), 768);
    EXPECT_EQ(AgentBrowserLayout::transcriptWidth(500), 200);

    // Agents in discovery's order, the selected one marked, its name over the sessions.
    QListWidget *agents = view->agentColumn()->list();
    EXPECT_EQ(rowTitles(agents), (QStringList{"OpenCode", "Codex", "Claude Code", "Zorn"}));
    EXPECT_TRUE(agents->item(1)->data(BrowserRowDelegate::SelectedRole).toBool());
    EXPECT_FALSE(agents->item(0)->data(BrowserRowDelegate::ReadableRole).toBool());
    EXPECT_EQ(view->sessionColumn()->titleLabel()->text(), "Codex");
    EXPECT_EQ(view->messageColumn()->titleLabel()->text(), "Fix the parser");
    EXPECT_FALSE(view->messageColumn()->placeholder()->isVisible());

    // A detect-only agent: its note, no re-check button, and the transcript's placeholder.
    clickRow(agents, 0);
    ASSERT_TRUE(waitUntil([&] { return view->sessionColumn()->noteLabel()->isVisible(); }, waitLimit));
    EXPECT_EQ(view->sessionColumn()->noteLabel()->text(), "This agent does not expose sessions yet");
    EXPECT_FALSE(view->sessionColumn()->recheckButton()->isVisible());
    EXPECT_EQ(view->sessionColumn()->list()->count(), 0);
    EXPECT_TRUE(view->messageColumn()->placeholder()->isVisible());
    EXPECT_EQ(view->messageColumn()->placeholder()->text(), "Pick a session on the left");

    // Zorn's failed listing carries the re-check button, which lists again.
    zorn->answerListingsWith(std::unexpected(AgentAdapterError::notFound()));
    // Set after the view is up but before the click on Zorn's row, since that click is what asks
    // for the listing this answer fails.
    clickRow(agents, 3);
    ASSERT_TRUE(waitUntil([&] { return view->sessionColumn()->recheckButton()->isVisible(); }, waitLimit));
    EXPECT_EQ(view->sessionColumn()->noteLabel()->text(),
              "Bridge is not connected; iPhone approvals are paused.");
    // Counted just before the click, so that listings made earlier do not matter. The check right
    // after the click does not wait: the button must start the new listing synchronously.
    const qsizetype listings = zorn->listCalls.size();
    view->sessionColumn()->recheckButton()->click();
    EXPECT_EQ(zorn->listCalls.size(), listings + 1);
}

TEST_F(AgentBrowserWindow, SessionRowsSelectStarAndFilter) {
    auto view = shownView();
    QListWidget *sessions = view->sessionColumn()->list();
    ASSERT_EQ(rowTitles(sessions), (QStringList{"Fix the parser", "Write docs"}));
    EXPECT_TRUE(sessions->item(0)->data(BrowserRowDelegate::SelectedRole).toBool());

    clickRow(sessions, 1);
    // Transcripts are told apart by length here: c2 has one message, so the wait ends when its
    // transcript has replaced the one of c1.
    ASSERT_TRUE(waitUntil([&] { return view->state().messages().size() == 1; }, waitLimit));
    EXPECT_EQ(view->messageColumn()->titleLabel()->text(), "Write docs");
    EXPECT_TRUE(sessions->item(1)->data(BrowserRowDelegate::SelectedRole).toBool());

    // The menu is created without a parent, so the caller owns it and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(view->sessionColumn()->contextMenu(1, nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Star this session");
    menu->actions()[0]->trigger();
    EXPECT_TRUE(sessions->item(1)->data(BrowserRowDelegate::StarredRole).toBool());
    // A new menu is built because the wording of the action is chosen from the star's state at the
    // time the menu is made.
    menu.reset(view->sessionColumn()->contextMenu(1, nullptr));
    EXPECT_EQ(menu->actions()[0]->text(), "Remove star");

    view->sessionColumn()->starredOnlyButton()->click();
    EXPECT_EQ(rowTitles(sessions), QStringList{"Write docs"});
    EXPECT_EQ(view->sessionColumn()->starredOnlyButton()->toolTip(), "Starred only");
    // This menu was made for row 1, but with the filter on, "Write docs" has moved to row 0. The
    // action must therefore stick to the session and not to the row number. Removing the star also
    // takes the session out of the filtered list at once, which leaves no rows.
    menu->actions()[0]->trigger();
    EXPECT_EQ(sessions->count(), 0);
}

TEST_F(AgentBrowserWindow, TheSearchFieldNarrowsAndReturnSearchesTheOtherAgents) {
    // Zorn answers at once with nothing, while Claude is left unscripted so that its listing stays
    // open until the test answers it below.
    zorn->answerListingsWith(QList<AgentSession>{});
    auto view = shownView();
    SessionListColumn *column = view->sessionColumn();
    EXPECT_EQ(column->searchField()->placeholderText(), "Search sessions");
    EXPECT_FALSE(column->clearButton()->isVisible());

    // Typed in capitals to show that matching ignores case: "PARSER" finds "Fix the parser". The
    // list narrows without a wait, and Claude is not asked until Return is pressed.
    QTest::keyClicks(column->searchField(), "PARSER");
    EXPECT_EQ(rowTitles(column->list()), QStringList{"Fix the parser"});
    EXPECT_TRUE(column->clearButton()->isVisible());

    QTest::keyClick(column->searchField(), Qt::Key_Return);
    ASSERT_EQ(claude->listCalls.size(), 1);
    // Two sessions come back but one row is added. The search text applies to other agents'
    // sessions too, so otherWork is dropped and the list holds Codex's match followed by Claude's.
    claude->listCalls[0]->answer(QList<AgentSession>{parserNotes, otherWork});
    ASSERT_TRUE(waitUntil([&] { return column->list()->count() == 2; }, waitLimit));
    EXPECT_EQ(rowTitles(column->list()), (QStringList{"Fix the parser", "Notes on PARSER errors"}));

    // Another agent's row opens its transcript and leaves the agent column as it was.
    claude->answerMessagesWith(
        "k1", QList<AgentMessage>{testMessage("n", AgentMessage::Role::assistant, "Noted.")});
    clickRow(column->list(), 1);
    ASSERT_TRUE(waitUntil([&] { return view->state().messages().size() == 1; }, waitLimit));
    // The open transcript now belongs to Claude, yet the selected agent stays Codex. Code that
    // needs the agent of the open session can't take it from selectedAgent().
    EXPECT_EQ(view->state().selectedAgent()->id, "codex");
    EXPECT_EQ(column->list()->count(), 2);

    column->clearButton()->click();
    EXPECT_TRUE(column->searchField()->text().isEmpty());
    EXPECT_FALSE(column->clearButton()->isVisible());
    // Clearing the text ends the search across agents as well: Claude's row goes and both Codex
    // sessions return.
    EXPECT_EQ(rowTitles(column->list()), (QStringList{"Fix the parser", "Write docs"}));
}

TEST_F(AgentBrowserWindow, TheComposerFollowsTheDraftAndTheRunningSend) {
    // Gives Claude a session to broadcast to and leaves Zorn with none, so the broadcast further
    // down reaches agents in different situations.
    claude->answerListingsWith(QList<AgentSession>{parserNotes});
    zorn->answerListingsWith(QList<AgentSession>{});
    auto view = shownView();
    MessageColumn *column = view->messageColumn();
    EXPECT_EQ(column->draftField()->placeholderText(), "Send a message…");
    EXPECT_FALSE(column->sendButton()->isEnabled());
    EXPECT_FALSE(column->broadcastButton()->isEnabled());
    EXPECT_EQ(column->broadcastButton()->toolTip(), "Send to the latest session of every chat-capable agent");

    QTest::keyClicks(column->draftField(), "hi there");
    EXPECT_TRUE(column->sendButton()->isEnabled());
    EXPECT_TRUE(column->broadcastButton()->isEnabled());
    QTest::mouseClick(column->sendButton(), Qt::LeftButton);
    ASSERT_EQ(codex->sendCalls.size(), 1);
    // The send has no answer yet, so a second one is blocked, but a broadcast may still start
    // beside it.
    EXPECT_FALSE(column->sendButton()->isEnabled());
    EXPECT_TRUE(column->broadcastButton()->isEnabled());
    QTest::keyClicks(column->draftField(), " again");

    codex->sendCalls[0]->answer({});
    ASSERT_TRUE(waitUntil([&] { return !view->state().sending(); }, waitLimit));
    // Delivery removes the sent text "hi there" and keeps what was typed while the send was
    // running, including its leading space.
    EXPECT_EQ(column->draftField()->toPlainText(), " again");
    EXPECT_TRUE(column->sendNoteLabel()->isVisible());
    EXPECT_EQ(column->sendNoteLabel()->text(), "Delivered");

    // A broadcast: one row per chat agent, shown together when the last one answers.
    QTest::mouseClick(column->broadcastButton(), Qt::LeftButton);
    EXPECT_FALSE(column->broadcastButton()->isEnabled());
    EXPECT_FALSE(column->sendNoteLabel()->isVisible());
    ASSERT_EQ(codex->sendCalls.size(), 2);
    ASSERT_EQ(claude->sendCalls.size(), 1);
    // The text is trimmed for sending: the field holds " again" and the agent receives "again".
    // The field itself is not rewritten, as the check after the broadcast shows.
    EXPECT_EQ(claude->sendCalls[0]->text, "again");
    claude->sendCalls[0]->answer({});
    // One of the two sends is still open, so the results stay hidden even though Claude has
    // already answered.
    EXPECT_FALSE(column->resultsArea()->isVisible());
    codex->sendCalls[1]->answer(std::unexpected(AgentAdapterError::notFound()));
    ASSERT_TRUE(waitUntil([&] { return column->resultsArea()->isVisible(); }, waitLimit));
    const auto rows = column->resultsArea()->findChildren<QWidget *>(QStringLiteral("dispatchResultRow"));
    // Two agents were sent to in the checks above, but there are three rows, so an agent can have
    // a result row without a delivery. Codex's row is the second, with the agent's name and its
    // outcome as separate labels.
    ASSERT_EQ(rows.size(), 3);
    QStringList texts;
    for (auto *label : rows[1]->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    EXPECT_EQ(texts, (QStringList{"Codex", "Send failed"}));
    // With one delivery failed, the draft is kept so that the user can send it again.
    EXPECT_EQ(column->draftField()->toPlainText(), " again");

    // With no session the rows are hidden, not lost.
    clickRow(view->agentColumn()->list(), 0);
    ASSERT_TRUE(waitUntil([&] { return column->placeholder()->isVisible(); }, waitLimit));
    EXPECT_FALSE(column->resultsArea()->isVisible());
    clickRow(view->agentColumn()->list(), 1);
    ASSERT_TRUE(waitUntil([&] { return column->resultsArea()->isVisible(); }, waitLimit));
}

// With a search text typed, the reload after a send or from the refresh button selects the first
// session the list shows, never one the filter hides, so the next message goes where the user
// sees it go; when the filter shows none, nothing is selected and there is nowhere to send.
TEST_F(AgentBrowserWindow, AReloadSelectsOnlyASessionTheFilterShows) {
    auto view = shownView();
    SessionListColumn *sessions = view->sessionColumn();
    MessageColumn *column = view->messageColumn();
    ASSERT_EQ(view->state().selectedSession()->id, "c1");

    // The text hides c1, which was selected on opening, and leaves "Write docs" as row 0. The
    // click then selects c2, the session that both sends have to reach.
    QTest::keyClicks(sessions->searchField(), "docs");
    ASSERT_EQ(rowTitles(sessions->list()), QStringList{"Write docs"});
    clickRow(sessions->list(), 0);
    ASSERT_TRUE(waitUntil([&] { return view->state().messages().size() == 1; }, waitLimit));
    // Two rounds are needed: the first delivery triggers the reload that could move the selection,
    // and the second shows where the next message really goes. Codex lists c1 first, so a reload
    // that ignored the filter would pick c1 here.
    for (const char *text : {"first", "second"}) {
        SCOPED_TRACE(text);
        QTest::keyClicks(column->draftField(), text);
        QTest::mouseClick(column->sendButton(), Qt::LeftButton);
        ASSERT_FALSE(codex->sendCalls.isEmpty());
        EXPECT_EQ(codex->sendCalls.last()->session.id, "c2");
        codex->sendCalls.last()->answer({});
        ASSERT_TRUE(waitUntil([&] { return !view->state().sending(); }, waitLimit));
        ASSERT_TRUE(view->state().selectedSession().has_value());
        EXPECT_EQ(view->state().selectedSession()->id, "c2");
        EXPECT_EQ(column->titleLabel()->text(), "Write docs");
        EXPECT_TRUE(sessions->list()->item(0)->data(BrowserRowDelegate::SelectedRole).toBool());
    }

    // The same from the refresh button, with a session picked before the text hid it.
    sessions->clearButton()->click();
    clickRow(sessions->list(), 0);
    ASSERT_EQ(view->state().selectedSession()->id, "c1");
    QTest::keyClicks(sessions->searchField(), "docs");
    sessions->refreshButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] { return !view->state().loadingSessions() && !view->state().loadingMessages(); }, waitLimit));
    ASSERT_TRUE(view->state().selectedSession().has_value());
    EXPECT_EQ(view->state().selectedSession()->id, "c2");

    // Appended to the text already there, giving "docs and more", which matches no title. The
    // refresh then has no visible row to select, and the send button disappears with the
    // selection.
    QTest::keyClicks(sessions->searchField(), " and more");
    ASSERT_EQ(sessions->list()->count(), 0);
    sessions->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->state().selectedSession().has_value(); }, waitLimit));
    EXPECT_TRUE(view->state().messages().isEmpty());
    EXPECT_TRUE(column->placeholder()->isVisible());
    EXPECT_FALSE(column->sendButton()->isVisible());
}

TEST_F(AgentBrowserWindow, AnUnconfirmedDeliveryIsNotOfferedAgainUntilTheTextChanges) {
    // The failure is scripted ahead, so the send completes without an answer from the test. The
    // view recognises this case by the raw diagnostic value carried in the malformed error, and
    // shows "Unconfirmed" where other failures read differently.
    codex->answerSendsWith(
        std::unexpected(AgentAdapterError::malformed(rawValue(QueueDeliveryDiagnostic::exitUnconfirmed))));
    auto view = shownView();
    MessageColumn *column = view->messageColumn();
    QTest::keyClicks(column->draftField(), "deploy");
    QTest::mouseClick(column->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->state().sending(); }, waitLimit));
    EXPECT_EQ(column->sendNoteLabel()->text(), "Unconfirmed");
    // The draft stays, but both ways of sending it are closed, because the message may already
    // have arrived and sending it again could deliver it twice.
    EXPECT_EQ(column->draftField()->toPlainText(), "deploy");
    EXPECT_FALSE(column->sendButton()->isEnabled());
    EXPECT_FALSE(column->broadcastButton()->isEnabled());
    EXPECT_EQ(column->sendButton()->toolTip(),
              "Delivery is unconfirmed. Not queued again to avoid duplicates.");
    // Any edit makes it a different message: "deploy!" is not the text in doubt, so sending is
    // allowed again and the explanation leaves the tooltip.
    QTest::keyClicks(column->draftField(), "!");
    EXPECT_TRUE(column->sendButton()->isEnabled());
    EXPECT_TRUE(column->sendButton()->toolTip().isEmpty());
}

TEST_F(AgentBrowserWindow, AfterASendOrABroadcastTheComposerHasTheFocus) {
    claude->answerListingsWith(QList<AgentSession>{parserNotes});
    zorn->answerListingsWith(QList<AgentSession>{});
    auto view = shownView();
    view->activateWindow();
    // Keyboard focus is only reported for an active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    MessageColumn *column = view->messageColumn();
    QPlainTextEdit *draft = column->draftField();
    // The adapters keep their calls from one case to the next, so calls answered in an earlier
    // case are skipped. Going over both adapters serves a single send and a broadcast alike.
    const auto answerSends = [&] {
        for (const auto &adapter : {codex, claude}) {
            for (const auto &call : adapter->sendCalls) {
                if (!call->answered()) {
                    call->answer({});
                }
            }
        }
    };

    const struct {
        const char *name;
        QAbstractButton *button;
        bool bySpace;
    } cases[] = {
        {"send clicked", column->sendButton(), false},
        {"send by Space", column->sendButton(), true},
        {"broadcast clicked", column->broadcastButton(), false},
        {"broadcast by Space", column->broadcastButton(), true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        draft->clear();
        // A text edit receives mouse events on its viewport. The click puts the focus back in the
        // composer, so each case starts from the same place whatever the previous one did.
        QTest::mouseClick(draft->viewport(), Qt::LeftButton);
        ASSERT_EQ(focusedName(), "draftField");
        QTest::keyClicks(draft, "note");
        if (test.bySpace) {
            // Tab leads from the composer to the broadcast button, then to the send button.
            QTest::keyClick(draft, Qt::Key_Tab);
            if (test.button == column->sendButton()) {
                // Sent to the focused widget, because the first Tab has already moved from the
                // composer to the broadcast button.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            ASSERT_EQ(focusedName(), test.button->objectName());
            QTest::keyClick(test.button, Qt::Key_Space);
        } else {
            QTest::mouseClick(test.button, Qt::LeftButton);
        }
        // Proves that the click or Space did start something. Otherwise the focus would still pass
        // the check in the mouse case without any send having run.
        ASSERT_TRUE(view->state().sending() || view->state().broadcasting());
        // While it runs, typing reaches the composer and nothing else.
        EXPECT_EQ(focusedName(), "draftField");
        QTest::keyClicks(QApplication::focusWidget(), " more");
        answerSends();
        ASSERT_TRUE(
            waitUntil([&] { return !view->state().sending() && !view->state().broadcasting(); }, waitLimit));
        EXPECT_EQ(focusedName(), "draftField");
        QTest::keyClicks(QApplication::focusWidget(), " after");
        EXPECT_TRUE(draft->toPlainText().endsWith(" more after")) << draft->toPlainText().toStdString();
        // Qt moves the focus to the next widget when the focused one is disabled, as the send
        // button is while it runs. If the typed spaces landed on the starred-only button they
        // would press it, so its state shows whether a key went astray.
        EXPECT_FALSE(view->state().starredOnly());
    }
}

TEST_F(AgentBrowserWindow, ClickedListsTakeTheFocusAndKeysPickRowsLikeClicks) {
    const AgentSession review = testSession("codex", "c3", "Review the patch", std::nullopt, 60);
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs, review});
    // Every session the picking check can reach needs a transcript answer, even an empty one, or
    // its load would stay open and the pick would not settle.
    codex->answerMessagesWith("c3", QList<AgentMessage>{});
    claude->answerListingsWith(QList<AgentSession>{parserNotes});
    claude->answerMessagesWith("k1", QList<AgentMessage>{});
    zorn->answerListingsWith(QList<AgentSession>{});
    auto view = shownView();
    const AgentBrowserState &state = view->state();
    // The inner lambda copies the list pointer, since it is called after the outer lambda and its
    // parameter are gone.
    const auto clicking = [](QListWidget *list) { return [list](int row) { clickRow(list, row); }; };

    // Sessions first: picking the detect-only agent at the top leaves no sessions.
    const PickingList lists[] = {
        {"sessions", view->sessionColumn()->list(), 3, clicking(view->sessionColumn()->list()),
         [&]() -> std::optional<int> {
             const auto &session = state.selectedSession();
             // A click opens the session's transcript.
             if (!session || view->messageColumn()->titleLabel()->text() != session->title) {
                 return std::nullopt;
             }
             const auto &rows = state.visibleSessions();
             for (int row = 0; row < rows.size(); ++row) {
                 if (rows[row].id == session->id) {
                     return row;
                 }
             }
             return std::nullopt;
         }},
        {"agents", view->agentColumn()->list(), int(state.agents().size()),
         clicking(view->agentColumn()->list()),
         [&]() -> std::optional<int> {
             const auto &agent = state.selectedAgent();
             // A click lists the agent's sessions.
             if (!agent || view->sessionColumn()->titleLabel()->text() != agent->displayName) {
                 return std::nullopt;
             }
             for (int row = 0; row < state.agents().size(); ++row) {
                 if (state.agents()[row].id == agent->id) {
                     return row;
                 }
             }
             return std::nullopt;
         }},
    };
    // The order of the entries matters: both use the same view, and the agents check changes which
    // sessions are listed.
    for (const PickingList &list : lists) {
        expectKeysPickLikeClicks(list, waitLimit);
    }
}

// A session list focused from the keyboard while its chosen session is out of view: the
// first Up or Down chooses the top row rather than the one past it, also in a list of one.
TEST_F(AgentBrowserWindow, TheFirstUpOrDownChoosesTheTopSession) {
    const AgentSession review = testSession("codex", "c3", "Review the patch", std::nullopt, 60);
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs, review});
    codex->answerMessagesWith("c3", QList<AgentMessage>{});
    const struct {
        const char *name;
        Qt::Key key;
        bool oneRow;
    } cases[] = {
        {"down", Qt::Key_Down, false},
        {"up", Qt::Key_Up, false},
        {"down in a list of one", Qt::Key_Down, true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        auto view = shownView();
        AgentBrowserState &state = view->state();
        // Each case opens a new view, but stars set by an earlier case may still be there, and
        // toggling again would remove them. Both sessions are starred together, so testing one is
        // enough.
        if (!state.isStarred(writeDocs)) {
            state.toggleStar(writeDocs);
            state.toggleStar(review);
        }
        SessionListColumn *column = view->sessionColumn();
        if (test.oneRow) {
            QTest::keyClicks(column->searchField(), "docs");
        } else {
            column->starredOnlyButton()->click();
        }
        QListWidget *sessions = column->list();
        const QStringList expectedRows =
            test.oneRow ? QStringList{"Write docs"} : QStringList{"Write docs", "Review the patch"};
        ASSERT_EQ(rowTitles(sessions), expectedRows);
        // Filtering alone does not move the selection: c1 is neither starred nor matched by
        // "docs", so it stays selected while no row shows it. That is the starting point this test
        // needs.
        ASSERT_EQ(state.selectedSession()->id, "c1");
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        sessions->setFocus(Qt::TabFocusReason);

        const auto chooses = [&](Qt::Key key, const char *id) {
            // Goes to whatever has the focus, so if choosing a session moved the focus out of the
            // list, the next key would miss and the case would fail.
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_TRUE(waitUntil(
                [&] { return state.selectedSession()->id == id && !state.loadingMessages(); }, waitLimit))
                << "chose " << state.selectedSession()->id.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), sessions) << focusedName().toStdString();
        };
        // With rows c2 and c3, the first key must give c2 whether it is Up or Down. The Down after
        // it gives c3, which shows that the list now steps on from the chosen row.
        chooses(test.key, "c2");
        if (!test.oneRow) {
            chooses(Qt::Key_Down, "c3");
        }
    }
}

TEST_F(AgentBrowserWindow, MessagesShowAsWrittenUsersOnTheTrailingSide) {
    codex->answerMessagesWith("c1", QList<AgentMessage>{
                                        testMessage("u", AgentMessage::Role::user, "<b>bold</b> & co"),
                                        testMessage("a", AgentMessage::Role::assistant, "Sure."),
                                        testMessage("t", AgentMessage::Role::tool, "ran ls"),
                                    });
    auto view = shownView();
    const auto bubbles = view->messageColumn()->transcript()->findChildren<MessageBubble *>();
    ASSERT_EQ(bubbles.size(), 3);
    // Positions and widths mean nothing until the layout has run, so the geometry checks below
    // have to wait for it.
    ASSERT_TRUE(waitUntil([&] { return bubbles[0]->isVisible() && bubbles[0]->width() > 0; }, waitLimit));
    EXPECT_EQ(bubbles[0]->text(), "<b>bold</b> & co");
    // Plain text keeps "<b>" and "&" as typed. Automatic format detection would take the message
    // for markup and show a bold word.
    EXPECT_EQ(bubbles[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(bubbles[0]->isUserMessage());
    EXPECT_FALSE(bubbles[2]->isUserMessage());
    const int columnRight = view->messageColumn()->transcript()->width();
    // mapTo() with an empty point gives the bubble's left edge inside the transcript. A user's
    // bubble starts right of the middle, and the other two share one left edge, so tool output
    // lines up with the assistant's replies.
    EXPECT_GT(bubbles[0]->mapTo(view->messageColumn()->transcript(), QPoint()).x(), columnRight / 2);
    EXPECT_LT(bubbles[1]->mapTo(view->messageColumn()->transcript(), QPoint()).x(), columnRight / 2);
    EXPECT_EQ(bubbles[1]->mapTo(view->messageColumn()->transcript(), QPoint()).x(),
              bubbles[2]->mapTo(view->messageColumn()->transcript(), QPoint()).x());

    // The text becomes selectable once the pointer is over it.
    EXPECT_FALSE(bubbles[1]->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The enter event is sent directly, so the test does not depend on where the real pointer is.
    // sendEvent() delivers it before returning, which is why no wait follows.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bubbles[1]->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(bubbles[1], &enter);
    EXPECT_TRUE(bubbles[1]->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(AgentBrowserProgress, TheBusyBarShowsOnlyForALoadThatTakesAMomentAndKeepsItsPlace) {
    QWidget parent;
    auto *layout = new QVBoxLayout(&parent);
    auto *bar = new BusyBar(&parent);
    auto *below = new QWidget(&parent);
    layout->addWidget(bar);
    layout->addWidget(below);
    parent.resize(200, 100);
    parent.show();
    // A position above 0 shows that the layout has placed the widgets. It is recorded while the
    // bar is hidden, so comparing it once the bar shows proves that hidden and shown take the same
    // room.
    ASSERT_TRUE(waitUntil([&] { return below->y() > 0; }, waitLimit));
    const int belowAt = below->y();

    // A quick load: over before the bar would show.
    bar->setBusy(true);
    // Ending the short load must cancel its pending display. The load started next is still hidden
    // right away, appears after a delay of its own, and is hidden again without delay when it
    // ends.
    bar->setBusy(false);
    bar->setBusy(true);
    EXPECT_TRUE(bar->isHidden());
    ASSERT_TRUE(waitUntil([&] { return !bar->isHidden(); }, waitLimit));
    EXPECT_EQ(below->y(), belowAt);
    bar->setBusy(false);
    EXPECT_TRUE(bar->isHidden());
}

TEST(BrowserSessionRow, TitleLinesAreAsTallAsTheirTextAndStopAtTwo) {
    BrowserRowDelegate delegate(BrowserRowDelegate::Kind::session);
    QStandardItemModel model;
    const QString date = QStringLiteral("3 分钟前");
    // The model takes ownership of the item on appendRow(), and the item has an index only from
    // then on. The option carries the column's real width, since the title wraps to it; its height
    // is 0 because that is what sizeHint() has to find.
    const auto rowHeight = [&](const QString &title) {
        auto *item = new QStandardItem(title);
        item->setData(date, BrowserRowDelegate::DateRole);
        model.appendRow(item);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, AgentBrowserLayout::sessionColumnWidth, 0);
        return delegate.sizeHint(option, item->index()).height();
    };
    const QFont callout = briskletFont(BriskletTextStyle::callout);
    // Measured with the date's own text, because Chinese characters may come from a fallback font
    // whose lines are taller than those of the Latin font.
    const qreal dateLine = measuredLineHeight(date, briskletFont(BriskletTextStyle::caption2));
    // Padding of 6 above and below, and a gap of 2 between title and date. The sum is rounded up
    // once: a title of 15.5 and a date of 13.25 give 12 + ceil(30.75) = 43, where rounding each
    // part first would give 44.
    const auto expected = [&](qreal titleHeight) { return 2 * 6 + qCeil(titleHeight + 2 + dateLine); };

    const QString chinese = QStringLiteral("修复登录页面");
    EXPECT_EQ(rowHeight(chinese), expected(measuredLineHeight(chinese, callout)));
    const QString latin = QStringLiteral("Zeile eins: Äpfel");
    EXPECT_EQ(rowHeight(latin + QStringLiteral("\nZeile zwei: Öl & Essig")),
              expected(2 * measuredLineHeight(latin, callout)));
    // Four lines must give the same height as two, so text beyond the second line takes no room.
    EXPECT_EQ(rowHeight(latin + QStringLiteral("\nzwei\ndrei\nvier")),
              expected(2 * measuredLineHeight(latin, callout)));
}

TEST_F(AgentBrowserWindow, TheComposerShowsEveryLineOfAChineseDraft) {
    auto view = shownView();
    QPlainTextEdit *draft = view->messageColumn()->draftField();
    // Taken while the draft is empty, as the height the field has to grow beyond.
    const int oneLine = draft->height();
    draft->setPlainText(QStringLiteral("第一行中文\nsecond line"));
    QApplication::processEvents();
    // The part of the height that is not text, counted on both sides: a document margin of 4 and a
    // frame of 1 would give 8 + 2 = 10.
    const int frame = qCeil(draft->document()->documentMargin() * 2) + draft->frameWidth() * 2;
    const QFont font = draft->font();
    // Each line is measured by itself because the Chinese one may be taller than the Latin one;
    // doubling a single line's height could ask for too little. It is a lower bound, so the field
    // may be taller.
    EXPECT_GE(draft->height(), frame + qCeil(measuredLineHeight(QStringLiteral("第一行中文"), font) +
                                             measuredLineHeight(QStringLiteral("second line"), font)));
    EXPECT_GT(draft->height(), oneLine);
    // Nothing scrolled out: the first line starts at the top of the field.
    EXPECT_EQ(draft->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(draft->verticalScrollBar()->value(), 0);
    QTextCursor start(draft->document());
    EXPECT_GE(draft->cursorRect(start).top(), 0);
}
