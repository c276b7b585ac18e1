/*
 * Drives AgentBrowserState through adapters whose answers a test either prepares beforehand or
 * holds back, then checks what the window would show: selection, sessions, transcript, notes,
 * draft and broadcast rows. A test usually prepares answers, lets the state appear, starts an
 * action, answers the recorded calls and waits for the busy flag to fall. Answers needed while
 * appearing must be in place before that, and a call is answered by hand where the test looks at
 * the state in between. The tests of late results replace the adapters in each round, so that
 * recorded calls count from zero. The last two tests use no fixture: one checks a plain function,
 * the other runs a real scan against a shell script.
 */
#include "browser_fixture.h"

#include "agents/codex_agent_adapter.h"
#include "platform/user_defaults.h"
#include "support/fake_codex_bridge.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// Reduces sessions to their titles, so one comparison checks both which rows are there and their
// order.
QStringList titles(const QList<AgentSession> &sessions) {
    QStringList result;
    for (const auto &session : sessions) {
        result.append(session.title);
    }
    return result;
}

// A listing error other than notFound; the refresh test expects the general "Could not load" note
// for it.
const AgentAdapterError broken = AgentAdapterError::malformed(QStringLiteral("thread/list"));

} // namespace

using AgentBrowserSelection = BrowserFixture;

// The first record is the detect-only agent selected by hand further down, so expecting codex
// shows that appearing passes over an agent without sessions instead of taking the first one.
TEST_F(AgentBrowserSelection, AppearSelectsTheFirstReadableAgentAndLoadsItsLatestTranscript) {
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
    codex->answerMessagesWith("c1", fixParserMessages);
    auto state = appearedState();

    ASSERT_EQ(state->agents().size(), 4);
    ASSERT_TRUE(state->selectedAgent());
    EXPECT_EQ(state->selectedAgent()->id, "codex");
    EXPECT_EQ(titles(state->sessions()), (QStringList{"Fix the parser", "Write docs"}));
    EXPECT_EQ(state->selectedSession(), fixParser);
    EXPECT_EQ(state->messages(), fixParserMessages);
    EXPECT_FALSE(state->note());
    // One listing and one transcript are the baseline: the second appear() below must leave the
    // listing count at 1.
    ASSERT_EQ(codex->listCalls.size(), 1);
    EXPECT_EQ(codex->listCalls[0]->limit, 50);
    ASSERT_EQ(codex->messageCalls.size(), 1);
    EXPECT_EQ(codex->messageCalls[0]->limit, 80);

    // Showing the window again keeps the selection and loads nothing.
    state->appear();
    EXPECT_EQ(codex->listCalls.size(), 1);

    // A detect-only agent: its own note, and the transcript goes.
    state->selectAgent(records[0]);
    EXPECT_EQ(state->selectedAgent()->id, "opencode");
    EXPECT_TRUE(state->sessions().isEmpty());
    EXPECT_EQ(state->note(), "This agent does not expose sessions yet");
    EXPECT_FALSE(state->selectedSession());
    EXPECT_TRUE(state->messages().isEmpty());
}

// The one record left is the detect-only agent. Picked by hand it brings up a note, as the test
// above shows, but appearing neither selects it nor explains anything.
TEST_F(AgentBrowserSelection, WithoutAReadableAgentNothingIsSelected) {
    records = {records[0]};
    auto state = appearedState();
    EXPECT_FALSE(state->selectedAgent());
    EXPECT_TRUE(state->sessions().isEmpty());
    EXPECT_FALSE(state->note());
    EXPECT_TRUE(state->visibleSessions().isEmpty());
}

// A reload that brings no sessions empties the list but not the reading pane: the selected session
// and its transcript stay, and the note tells a general error, a missing agent and an empty list
// apart.
TEST_F(AgentBrowserSelection, AFailedOrEmptyRefreshKeepsTheShownSessionAndSaysWhy) {
    struct Case {
        QString agentID;
        ControlledAgentAdapter::SessionsResult refresh;
        QString note;
        bool rechecks;
    };
    const QList<Case> cases{
        {"claude", std::unexpected(broken), "Could not load", false},
        {"zorn", std::unexpected(AgentAdapterError::notFound()),
         "Bridge is not connected; iPhone approvals are paused.", true},
        {"zorn", QList<AgentSession>{}, "No sessions", true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.note.toStdString());
        // With no codex sessions the window settles without a transcript, so the shown session can
        // come only from the agent picked below.
        codex->answerListingsWith(QList<AgentSession>{});
        auto adapter = testCase.agentID == "zorn" ? zorn : claude;
        const AgentSession shown = testSession(testCase.agentID, "s", "Shown");
        adapter->listCalls.clear();
        adapter->answerListingsWith(QList<AgentSession>{shown});
        adapter->answerMessagesWith("s", fixParserMessages);
        auto state = appearedState();
        const auto agent = std::find_if(records.begin(), records.end(),
                                        [&](const AgentRecord &r) { return r.id == testCase.agentID; });
        state->selectAgent(*agent);
        // Both conditions are needed: the session can be selected while its transcript is still
        // loading, and the checks below compare the messages.
        ASSERT_TRUE(waitUntil([&] { return state->selectedSession() == shown && !state->loadingMessages(); },
                              waitLimit));

        // The answer is swapped only now. The first listing supplied the shown session; the reload
        // gets the failing or empty result.
        adapter->answerListingsWith(testCase.refresh);
        auto reload = state->reloadSessions();
        runTask(std::move(reload));
        EXPECT_TRUE(state->sessions().isEmpty());
        EXPECT_EQ(state->note(), testCase.note);
        // The session is no longer in the list, which is empty, and still stays selected.
        EXPECT_EQ(state->selectedSession(), shown);
        EXPECT_EQ(state->messages(), fixParserMessages);
    }
}

using AgentBrowserFilter = BrowserFixture;

// The session's id, title and project share no text that is searched for here, so each case shows
// which field was looked at.
TEST_F(AgentBrowserFilter, MatchesTheTrimmedLowerCasedTextInTitleOrProjectOnly) {
    struct Case {
        const char *search;
        bool matches;
    };
    const AgentSession session = testSession("codex", "id-4711", "Fix the Parser", "/home/ana/Compiler");
    // "  PARSER " becomes "parser" and is found in the lower-cased title; "ana/comp" is found in
    // the project path. "4711" stands only in the id and must not match. "fix  the" fails because
    // blanks inside the text are not collapsed, and a blank search matches every session.
    const QList<Case> cases{
        {"", true},         {"   \n", true}, {"  PARSER ", true}, {"compiler", true},
        {"ana/comp", true}, {"4711", false}, {"parsers", false},  {"fix  the", false},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(AgentBrowserState::matches(session, QString::fromUtf8(testCase.search)), testCase.matches)
            << testCase.search;
    }
    // "home" occurs in the project path of the session above. A session without a project has just
    // its title to match, and the missing value counts as no match.
    const AgentSession noProject = testSession("codex", "x", "Title", std::nullopt);
    EXPECT_FALSE(AgentBrowserState::matches(noProject, QStringLiteral("home")));
}

// Follows one search across agents from start to clearing. The listings of other agents are kept
// whole, while search text and star filter are applied to what is visible, so changing either
// needs no new listing.
TEST_F(AgentBrowserFilter, SearchAcrossAgentsAppendsMatchingSessionsOfOtherChatAgents) {
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
    codex->answerMessagesWith("c1", fixParserMessages);
    // This agent fails at once. That must not end the search early or spoil what claude delivers
    // later; claude has no prepared answer, so the search stays open until the test answers it.
    zorn->answerListingsWith(std::unexpected(AgentAdapterError::notFound()));
    auto state = appearedState();

    // The leading blank and the capitals make sure the trimmed, lower-cased text is used for the
    // visible rows too.
    state->setSearch(QStringLiteral(" PARSER"));
    EXPECT_EQ(titles(state->visibleSessions()), QStringList{"Fix the parser"});

    // Return twice while the search runs: one listing per other chat agent, limit 20.
    state->startSearchAllAgents();
    state->startSearchAllAgents();
    EXPECT_TRUE(state->searchingAll());
    ASSERT_EQ(claude->listCalls.size(), 1);
    EXPECT_EQ(claude->listCalls[0]->limit, 20);
    EXPECT_EQ(zorn->listCalls.size(), 1);
    // Still the one listing from appearing: the selected agent's sessions are already there and
    // are not asked for again.
    EXPECT_EQ(codex->listCalls.size(), 1);
    claude->listCalls[0]->answer(QList<AgentSession>{parserNotes, otherWork});
    ASSERT_TRUE(waitUntil([&] { return !state->searchingAll(); }, waitLimit));
    // "Other work" arrived as well but does not match. It is hidden, not discarded, and shows up
    // below once the search is blank.
    EXPECT_EQ(titles(state->visibleSessions()), (QStringList{"Fix the parser", "Notes on PARSER errors"}));

    // Blanks only keep every session and still show the other agents' results.
    state->setSearch(QStringLiteral("  "));
    EXPECT_EQ(titles(state->visibleSessions()),
              (QStringList{"Fix the parser", "Write docs", "Notes on PARSER errors", "Other work"}));

    // Starred-only narrows both parts, and unstarring drops a row at once.
    state->toggleStar(writeDocs);
    state->toggleStar(otherWork);
    state->setStarredOnly(true);
    EXPECT_EQ(titles(state->visibleSessions()), (QStringList{"Write docs", "Other work"}));
    // The second toggle takes the star away. The row goes although the filter itself was not
    // touched.
    state->toggleStar(otherWork);
    EXPECT_EQ(titles(state->visibleSessions()), QStringList{"Write docs"});
    state->setStarredOnly(false);

    // Emptying the field by hand hides the results; the clear button drops them.
    state->setSearch(QString());
    EXPECT_EQ(titles(state->visibleSessions()), (QStringList{"Fix the parser", "Write docs"}));
    // No search is started here, yet "Other work" appears: the results hidden by the empty field
    // were still held.
    state->setSearch(QStringLiteral("other"));
    EXPECT_EQ(titles(state->visibleSessions()), QStringList{"Other work"});
    state->clearSearch();
    EXPECT_TRUE(state->crossAgentResults().isEmpty());
    EXPECT_TRUE(state->search().isEmpty());
}

// Stars must come back from the settings file, not from memory, so the second half uses a new
// settings object, new adapter and new browser.
TEST_F(AgentBrowserFilter, AStarOutlivesARestart) {
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
    codex->answerMessagesWith("c1", fixParserMessages);
    {
        // The inner scope ends the first browser before the settings are read again, as a real
        // restart would.
        auto state = appearedState();
        state->toggleStar(writeDocs);
        EXPECT_TRUE(state->isStarred(writeDocs));
        EXPECT_FALSE(state->isStarred(fixParser));
    }
    // A new run: the settings read again from their file, a new browser over new adapters.
    UserDefaults restarted(settings.filePath());
    // The archive is reached through a static setter, so the new settings object must be in place
    // before the next browser is made.
    AgentSessionArchive::setDefaults(&restarted);
    // A new adapter starts without prepared answers, which is why the listing and transcript are
    // set up a second time.
    codex = std::make_shared<ControlledAgentAdapter>(QStringLiteral("codex"));
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
    codex->answerMessagesWith("c1", fixParserMessages);
    auto state = appearedState();
    state->setStarredOnly(true);
    EXPECT_EQ(titles(state->visibleSessions()), QStringList{"Write docs"});
    // The archive was given the address of a local object; it has to let go before that object
    // leaves scope, or later tests would meet a dangling pointer.
    AgentSessionArchive::setDefaults(nullptr);
}

using AgentBrowserStaleResults = BrowserFixture;

// Two listings are open at once, for codex and then claude. Whichever is answered first, the
// window must end up with claude's sessions, as that agent is the one selected.
TEST_F(AgentBrowserStaleResults, ASessionListForAnAgentNoLongerSelectedIsDropped) {
    for (const bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "older answered first" : "newer answered first");
        // New adapters in each round keep the counts and the index 0 used below valid; without
        // them the second round would find the calls of the first.
        codex = std::make_shared<ControlledAgentAdapter>(QStringLiteral("codex"));
        claude = std::make_shared<ControlledAgentAdapter>(QStringLiteral("claude"));
        claude->answerMessagesWith("k1", fixParserMessages);
        codex->answerMessagesWith("c1", {});
        // The codex listing has to stay open, so the state is made without the helper that waits
        // until it has settled.
        auto state = makeState();
        state->appear();
        // The listing follows the discovery of agents and so does not start within appear().
        // Switching agents before it exists would leave no older call to answer late.
        ASSERT_TRUE(waitUntil([&] { return codex->listCalls.size() == 1; }, waitLimit));
        state->selectAgent(records[2]);
        ASSERT_EQ(claude->listCalls.size(), 1);
        EXPECT_TRUE(state->loadingSessions());

        const auto answerCodex = [&] {
            codex->listCalls[0]->answer(QList<AgentSession>{fixParser, writeDocs});
        };
        const auto answerClaude = [&] { claude->listCalls[0]->answer(QList<AgentSession>{parserNotes}); };
        if (olderFirst) {
            answerCodex();
            // The older answer is ignored outright: it neither fills the list nor ends the loading
            // state, since claude's answer is still awaited.
            EXPECT_TRUE(state->sessions().isEmpty());
            EXPECT_TRUE(state->loadingSessions());
            answerClaude();
        } else {
            answerClaude();
            // The reverse order: the list is complete when the codex answer comes in, and must not
            // be overwritten by it.
            answerCodex();
        }
        ASSERT_TRUE(waitUntil([&] { return !state->loadingMessages(); }, waitLimit));
        EXPECT_EQ(titles(state->sessions()), QStringList{"Notes on PARSER errors"});
        EXPECT_EQ(state->selectedSession(), parserNotes);
        EXPECT_EQ(state->messages(), fixParserMessages);
        EXPECT_FALSE(state->loadingSessions());
        // A dropped list must not select its first session either. Had it done so, a transcript of
        // codex would have been requested.
        EXPECT_TRUE(codex->messageCalls.isEmpty());
    }
}

// An arriving list normally selects its first session. It must not do so when the user has picked
// a session in the meantime.
TEST_F(AgentBrowserStaleResults, ASessionPickedWhileTheListLoadsStaysPicked) {
    codex->answerMessagesWith("c1", fixParserMessages);
    auto state = makeState();
    state->appear();
    ASSERT_TRUE(waitUntil([&] { return codex->listCalls.size() == 1; }, waitLimit));
    // A row of an earlier search across agents, picked before the list arrives.
    state->selectSession(parserNotes);
    codex->listCalls[0]->answer(QList<AgentSession>{fixParser, writeDocs});
    EXPECT_EQ(titles(state->sessions()), (QStringList{"Fix the parser", "Write docs"}));
    // The rows are those of codex, while the selection stays on a session that is not among them.
    EXPECT_EQ(state->selectedSession(), parserNotes);
    // The picked session belongs to claude, so a transcript call to codex could only come from
    // selecting a row of the new list.
    EXPECT_EQ(codex->messageCalls.size(), 0);
}

// Two transcripts of the same agent are open at once. Checking the agent would not be enough to
// tell them apart; the answer has to belong to the session now selected.
TEST_F(AgentBrowserStaleResults, ATranscriptForAnotherSessionIsDropped) {
    const QList<AgentMessage> docsMessages{testMessage("d1", AgentMessage::Role::user, "Docs please")};
    const QList<AgentMessage> parserMessages{testMessage("p1", AgentMessage::Role::user, "Parser please")};
    for (const bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "older answered first" : "newer answered first");
        codex = std::make_shared<ControlledAgentAdapter>(QStringLiteral("codex"));
        codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
        auto state = makeState();
        state->appear();
        // The listing is answered at once and selects the first session, but the transcript has no
        // prepared answer, so this call stays open.
        ASSERT_TRUE(waitUntil([&] { return codex->messageCalls.size() == 1; }, waitLimit));
        // The first session's transcript is still loading when the second is picked.
        state->selectSession(writeDocs);
        // Must hold before the calls are answered by index: 0 is the first session's transcript, 1
        // the second's.
        ASSERT_EQ(codex->messageCalls.size(), 2);
        if (olderFirst) {
            codex->messageCalls[0]->answer(parserMessages);
            // The older transcript must not appear even briefly under the newly picked session.
            EXPECT_TRUE(state->messages().isEmpty());
            codex->messageCalls[1]->answer(docsMessages);
        } else {
            codex->messageCalls[1]->answer(docsMessages);
            // The late answer comes after the right transcript is shown and must leave it in
            // place.
            codex->messageCalls[0]->answer(parserMessages);
        }
        EXPECT_EQ(state->selectedSession(), writeDocs);
        EXPECT_EQ(state->messages(), docsMessages);
        EXPECT_FALSE(state->loadingMessages());
    }
}

// The search is overtaken in four ways while claude's listing is open. Three of them make its
// answer stale; the last changes the text but not the query, so the answer still counts.
TEST_F(AgentBrowserStaleResults, ASearchResultForAnOlderQueryIsDropped) {
    enum class MoveOn { typedAnotherQuery, cleared, pickedAnotherAgent, nothing };
    for (const MoveOn move :
         {MoveOn::typedAnotherQuery, MoveOn::cleared, MoveOn::pickedAnotherAgent, MoveOn::nothing}) {
        SCOPED_TRACE(int(move));
        codex = std::make_shared<ControlledAgentAdapter>(QStringLiteral("codex"));
        claude = std::make_shared<ControlledAgentAdapter>(QStringLiteral("claude"));
        codex->answerListingsWith(QList<AgentSession>{fixParser});
        codex->answerMessagesWith("c1", {});
        // With zorn answering at once, claude's listing is the one call left open, and the step
        // that selects zorn settles without further help.
        zorn->answerListingsWith(QList<AgentSession>{});
        zorn->answerMessagesWith("z", {});
        auto state = appearedState();
        state->setSearch(QStringLiteral("notes"));
        state->startSearchAllAgents();
        ASSERT_EQ(claude->listCalls.size(), 1);
        switch (move) {
        case MoveOn::typedAnotherQuery:
            state->setSearch(QStringLiteral("other"));
            break;
        // The same text is back in the field when the answer arrives, so comparing texts alone
        // would accept it. Clearing has to end the search for good.
        case MoveOn::cleared:
            state->clearSearch();
            state->setSearch(QStringLiteral("notes"));
            break;
        // The search text does not change here; selecting another agent is enough to make the
        // results stale.
        case MoveOn::pickedAnotherAgent:
            state->selectAgent(records[3]);
            break;
        // Trimmed and lower-cased, "  Notes " is "notes" again, the query the search was started
        // with.
        case MoveOn::nothing:
            state->setSearch(QStringLiteral("  Notes "));
            break;
        }
        // Answered after the move, so the result really arrives late.
        claude->listCalls[0]->answer(QList<AgentSession>{parserNotes, otherWork});
        ASSERT_TRUE(waitUntil([&] { return !state->searchingAll(); }, waitLimit));
        // The count is 2 although "Other work" does not contain "notes": results are held
        // unfiltered, and visibleSessions() does the filtering.
        EXPECT_EQ(state->crossAgentResults().size(), move == MoveOn::nothing ? 2 : 0);
    }
}

using AgentBrowserSend = BrowserFixture;

// Follows one send from start to delivery. The draft is cut by exactly the text that was in it
// when the send began, and the reload moves the selection to the agent's first listed session.
TEST_F(AgentBrowserSend, ADeliveredSendClearsOnlyTheSentTextAndReloadsTheLatestSession) {
    codex->answerListingsWith(QList<AgentSession>{fixParser, writeDocs});
    codex->answerMessagesWith("c1", fixParserMessages);
    auto state = appearedState();
    // The second session is chosen so that the jump to the first one after delivery can be seen.
    state->selectSession(writeDocs);
    state->setDraft(QStringLiteral("  hello\n  "));
    state->startSend();
    ASSERT_EQ(codex->sendCalls.size(), 1);
    // The message goes out trimmed, while the draft keeps its blanks.
    EXPECT_EQ(codex->sendCalls[0]->text, "hello");
    EXPECT_EQ(codex->sendCalls[0]->session, writeDocs);

    // While it runs: no second send, but a broadcast may start; typing goes on.
    EXPECT_TRUE(state->sending());
    EXPECT_FALSE(state->canSend());
    EXPECT_TRUE(state->canBroadcast());
    // canSend() is already false; starting anyway must be harmless, so the guard sits in the send
    // itself and not just in the button.
    state->startSend();
    EXPECT_EQ(codex->sendCalls.size(), 1);
    state->setDraft(QStringLiteral("  hello\n  and more"));

    // Counted just before the delivery, so the one listing more is the reload it causes.
    const qsizetype listingsBefore = codex->listCalls.size();
    codex->sendCalls[0]->answer({});
    ASSERT_TRUE(waitUntil([&] { return !state->sending(); }, waitLimit));
    // The draft as it stood at the start, "  hello\n  ", is taken off the front of "  hello\n  and
    // more". Looking for the trimmed "hello" instead would not match at the start and would leave
    // everything.
    EXPECT_EQ(state->draft(), "and more");
    EXPECT_EQ(state->sendNote(), "Delivered");
    EXPECT_EQ(codex->listCalls.size(), listingsBefore + 1);
    // The agent's latest session is selected and its transcript read (by the reload, then again).
    EXPECT_EQ(state->selectedSession(), fixParser);
    EXPECT_EQ(state->messages(), fixParserMessages);
    EXPECT_EQ(codex->messageCalls.back()->limit, 80);
    EXPECT_EQ(codex->messageCalls.back()->session.id, fixParser.id);
}

// A definite failure leaves the draft untouched, blanks included, and allows another try with the
// same text.
TEST_F(AgentBrowserSend, AFailedSendKeepsEveryCharacter) {
    codex->answerListingsWith(QList<AgentSession>{fixParser});
    codex->answerMessagesWith("c1", fixParserMessages);
    auto state = appearedState();
    state->setDraft(QStringLiteral("  retry me "));
    state->startSend();
    codex->sendCalls[0]->answer(std::unexpected(AgentAdapterError::platform(32)));
    ASSERT_TRUE(waitUntil([&] { return !state->sending(); }, waitLimit));
    EXPECT_EQ(state->draft(), "  retry me ");
    EXPECT_EQ(state->sendNote(), "Send failed");
    EXPECT_TRUE(state->canSend());
    // Still the listing from appearing: a failed send reloads nothing.
    EXPECT_EQ(codex->listCalls.size(), 1);

    // Blank drafts start nothing.
    state->setDraft(QStringLiteral(" \n\t"));
    EXPECT_FALSE(state->canSend());
    EXPECT_FALSE(state->canBroadcast());
    state->startSend();
    state->startBroadcast();
    // The count is that of the failed send above, so neither blank attempt reached the adapter.
    EXPECT_EQ(codex->sendCalls.size(), 1);
    EXPECT_FALSE(state->broadcasting());
}

// A message that may have arrived must not be sent twice by accident. An unknown outcome therefore
// blocks the same text, while a known failure leaves it free to be sent again.
TEST_F(AgentBrowserSend, ACodexQueueWithUnknownOutcomeIsUnconfirmedAndNotOfferedAgain) {
    struct Case {
        QueueDeliveryOutcome outcome;
        QString note;
        bool unconfirmed;
    };
    // Both unknown outcomes, timeout and exit, lead to the same note and the same block; the
    // diagnostic makes no difference to the user.
    const QList<Case> cases{
        {QueueDeliveryOutcome::unknown(rawValue(QueueDeliveryDiagnostic::timeoutUnconfirmed)), "Unconfirmed",
         true},
        {QueueDeliveryOutcome::unknown(rawValue(QueueDeliveryDiagnostic::exitUnconfirmed)), "Unconfirmed",
         true},
        {QueueDeliveryOutcome::failed(1, rawValue(QueueDeliveryDiagnostic::targetUnavailable)), "Send failed",
         false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.outcome.message().toStdString());
        // The real Codex adapter, delivering through a bridge that answers with the outcome.
        auto bridge = std::make_shared<FakeCodexBridge>();
        bridge->setImmediateQueueOutcome(testCase.outcome);
        // The path names no existing program. The bridge comes from the function passed in, so the
        // fake answers in place of a real process.
        auto realCodex = std::make_shared<CodexAgentAdapter>(QStringLiteral("/nonexistent/codex"), 1.0,
                                                             [bridge] { return bridge; });
        // This state never appears. The send is given its session directly and needs neither a
        // listing nor a selection.
        AgentBrowserState state(AgentService({realCodex, claude}), discovering(records));
        const AgentSession task = testSession("codex", "019a0000-0000-7000-8000-000000000001", "Task");
        state.setDraft(QStringLiteral("ship it"));
        auto sending = state.send(task);
        runTask(std::move(sending));
        ASSERT_EQ(bridge->queueCalls().size(), 1);
        EXPECT_EQ(state.sendNote(), testCase.note);
        // The text is kept in every case; what differs is whether it may go out again.
        EXPECT_EQ(state.draft(), "ship it");
        EXPECT_EQ(state.draftIsUnconfirmed(), testCase.unconfirmed);
        EXPECT_EQ(state.canSend(), !testCase.unconfirmed);
        EXPECT_EQ(state.canBroadcast(), !testCase.unconfirmed);

        // Pressing send anyway queues nothing more; an edited text may go again.
        auto again = state.send(task);
        runTask(std::move(again));
        // After an unknown outcome the repeat stops before the bridge, so the count stays 1. After
        // a failure it goes through and makes 2.
        EXPECT_EQ(bridge->queueCalls().size(), testCase.unconfirmed ? 1 : 2);
        // The block covers the exact text. Adding to it is enough to lift it, even though the
        // draft still starts with the unconfirmed words.
        state.setDraft(QStringLiteral("ship it, please"));
        EXPECT_TRUE(state.canSend());
    }
}

using AgentBrowserBroadcast = BrowserFixture;

// Checks the order of the rows, when they appear, and that one failing agent does not keep the
// others from getting the message.
TEST_F(AgentBrowserBroadcast, RowsAreSortedByAgentWhateverOrderTheyFinishIn) {
    const AgentSession codexLatest = testSession("codex", "c9", "Latest codex");
    const AgentSession claudeLatest = testSession("claude", "k9", "Latest claude");
    // None of these is the expected order of claude, codex, zorn, so rows listed in order of
    // finishing would fail in every round.
    const QList<QStringList> orders{
        {"codex", "zorn", "claude"}, {"claude", "zorn", "codex"}, {"zorn", "claude", "codex"}};
    for (const auto &order : orders) {
        SCOPED_TRACE(order.join(',').toStdString());
        codex = std::make_shared<ControlledAgentAdapter>(QStringLiteral("codex"));
        claude = std::make_shared<ControlledAgentAdapter>(QStringLiteral("claude"));
        zorn = std::make_shared<ControlledAgentAdapter>(QStringLiteral("zorn"));
        codex->answerListingsWith(QList<AgentSession>{codexLatest});
        codex->answerMessagesWith("c9", {});
        auto state = appearedState();
        // zorn gets no prepared listing. It stays at the step of finding a session while the other
        // two are already sending, which lets the loop decide who finishes when.
        claude->answerListingsWith(QList<AgentSession>{claudeLatest});
        state->setDraft(QStringLiteral("  status? "));
        state->startBroadcast();
        EXPECT_TRUE(state->broadcasting());
        EXPECT_FALSE(state->canBroadcast());
        // A running broadcast blocks another broadcast but not a single send, the mirror image of
        // the send test above.
        EXPECT_TRUE(state->canSend());
        ASSERT_EQ(codex->sendCalls.size(), 1);
        ASSERT_EQ(claude->sendCalls.size(), 1);
        EXPECT_EQ(codex->sendCalls[0]->text, "status?");
        EXPECT_EQ(claude->sendCalls[0]->session, claudeLatest);
        ASSERT_EQ(zorn->listCalls.size(), 1);
        // A broadcast writes to an agent's latest session, so one entry is all it asks for.
        EXPECT_EQ(zorn->listCalls[0]->limit, 1);

        for (const auto &agent : order) {
            // Checked before each of the three answers, hence also when two agents are done: the
            // rows come together at the end, not one by one.
            EXPECT_TRUE(state->dispatchResults().isEmpty());
            if (agent == "codex") {
                codex->sendCalls[0]->answer(std::unexpected(AgentAdapterError::notFound()));
            } else if (agent == "claude") {
                claude->sendCalls[0]->answer({});
            } else {
                // An agent without sessions still gets a row, marked as not ok, instead of being
                // left out.
                zorn->listCalls[0]->answer(QList<AgentSession>{});
            }
        }
        ASSERT_TRUE(waitUntil([&] { return !state->broadcasting(); }, waitLimit));
        const auto &rows = state->dispatchResults();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].agent, "Claude Code");
        EXPECT_TRUE(rows[0].ok);
        EXPECT_EQ(rows[0].note, "Delivered");
        EXPECT_EQ(rows[1].agent, "Codex");
        EXPECT_FALSE(rows[1].ok);
        EXPECT_EQ(rows[1].note, "Send failed");
        EXPECT_EQ(rows[2].agent, "Zorn");
        EXPECT_FALSE(rows[2].ok);
        EXPECT_EQ(rows[2].note, "No sessions");
        // One agent was reached, two were not. The draft stays whole, blanks included, so the
        // message is not lost.
        EXPECT_EQ(state->draft(), "  status? ");
        // Nothing of the transcript is reloaded by a broadcast.
        EXPECT_EQ(codex->messageCalls.size(), 1);
    }
}

// The counterpart to the test above: with all three deliveries confirmed the draft is cut, and
// again only by what was sent.
TEST_F(AgentBrowserBroadcast, EveryDeliveryConfirmedClearsOnlyTheSentText) {
    codex->answerListingsWith(QList<AgentSession>{fixParser});
    codex->answerMessagesWith("c1", fixParserMessages);
    claude->answerListingsWith(QList<AgentSession>{parserNotes});
    zorn->answerListingsWith(QList<AgentSession>{testSession("zorn", "z", "Zorn session")});
    auto state = appearedState();
    state->setDraft(QStringLiteral("deploy"));
    state->startBroadcast();
    // Typed while the broadcast runs. Taking "deploy" off the front leaves " now", with its blank,
    // for the next message.
    state->setDraft(QStringLiteral("deploy now"));
    for (const auto &adapter : {codex, claude, zorn}) {
        ASSERT_EQ(adapter->sendCalls.size(), 1);
        adapter->sendCalls[0]->answer({});
    }
    ASSERT_TRUE(waitUntil([&] { return !state->broadcasting(); }, waitLimit));
    EXPECT_EQ(state->dispatchResults().size(), 3);
    EXPECT_EQ(state->draft(), " now");
    // A broadcast reports through its rows; the note beside the draft belongs to single sends.
    EXPECT_FALSE(state->sendNote());
}

// With no agent to write to, no delivery has failed either. That must not pass for a full success,
// which would clear the draft.
TEST_F(AgentBrowserBroadcast, WithNoChatAgentNothingIsSentAndNothingCleared) {
    records = {records[0]};
    auto state = appearedState();
    state->setDraft(QStringLiteral("hello"));
    auto broadcasting = state->broadcast();
    runTask(std::move(broadcasting));
    EXPECT_FALSE(state->broadcasting());
    EXPECT_TRUE(state->dispatchResults().isEmpty());
    EXPECT_EQ(state->draft(), "hello");
}

// Mixes a confirmed delivery with an unconfirmed one. The unconfirmed one decides what happens to
// the draft and to a second attempt.
TEST_F(AgentBrowserBroadcast, AnUnconfirmedCodexDeliveryIsItsOwnRowAndBlocksARepeat) {
    auto bridge = std::make_shared<FakeCodexBridge>();
    bridge->setImmediateQueueOutcome(
        QueueDeliveryOutcome::unknown(rawValue(QueueDeliveryDiagnostic::timeoutUnconfirmed)));
    // Listing goes to the adapter under test; sending goes through the real Codex adapter.
    class Composite : public ControlledAgentAdapter {
    public:
        Composite(std::shared_ptr<CodexAgentAdapter> real)
            : ControlledAgentAdapter(QStringLiteral("codex"))
            , m_real(std::move(real)) {}
        // Sends bypass the recording of the base class, so deliveries to codex are counted at the
        // bridge and not in sendCalls.
        QCoro::Task<SendResult> send(QString text, AgentSession session) override {
            auto task = m_real->send(text, session);
            co_return co_await std::move(task);
        }

    private:
        std::shared_ptr<CodexAgentAdapter> m_real;
    };
    auto composite = std::make_shared<Composite>(std::make_shared<CodexAgentAdapter>(
        QStringLiteral("/nonexistent/codex"), 1.0, [bridge] { return bridge; }));
    composite->answerListingsWith(
        QList<AgentSession>{testSession("codex", "019a0000-0000-7000-8000-000000000002", "T")});
    claude->answerListingsWith(QList<AgentSession>{parserNotes});
    claude->answerSendsWith(ControlledAgentAdapter::SendResult{});
    // Keeps codex and claude, the two agents that have an adapter in this service, so two rows are
    // expected.
    records = {records[1], records[2]};
    composite->answerMessagesWith("019a0000-0000-7000-8000-000000000002", {});
    AgentBrowserState state(AgentService({composite, claude}), discovering(records));
    state.appear();
    // Waits for the first transcript as well, so that nothing from appearing is still running when
    // the broadcast starts.
    ASSERT_TRUE(waitUntil([&] { return state.selectedSession().has_value() && !state.loadingMessages(); },
                          waitLimit));
    state.setDraft(QStringLiteral("once only"));
    auto broadcasting = state.broadcast();
    runTask(std::move(broadcasting));
    ASSERT_EQ(state.dispatchResults().size(), 2);
    // Rows are sorted by agent name, which puts "Claude Code" at 0 and "Codex" at 1.
    EXPECT_EQ(state.dispatchResults()[1].agent, "Codex");
    EXPECT_FALSE(state.dispatchResults()[1].ok);
    EXPECT_EQ(state.dispatchResults()[1].note, "Unconfirmed");
    // Kept although claude confirmed its delivery, because one recipient is in doubt.
    EXPECT_EQ(state.draft(), "once only");
    EXPECT_FALSE(state.canBroadcast());
    EXPECT_FALSE(state.canSend());
    auto again = state.broadcast();
    runTask(std::move(again));
    // The second broadcast reaches nobody. claude is held back too, as it would otherwise get the
    // same message twice.
    EXPECT_EQ(bridge->queueCalls().size(), 1);
    EXPECT_EQ(claude->sendCalls.size(), 1);
}

// Tests the cutting rule by itself: the sent text is removed when the draft starts with it,
// otherwise the draft is returned as it is.
TEST(AgentBrowserDraft, OnlyTheDeliveredTextLeavesTheDraft) {
    struct Case {
        const char *current;
        const char *sent;
        const char *left;
    };
    // " hello \nmore" without " hello " leaves "\nmore", line break included. "hullo" does not
    // start with "hello" and stays whole, and a draft emptied in the meantime stays empty.
    const Case cases[]{
        {"hello", "hello", ""},
        {" hello \nmore", " hello ", "\nmore"},
        {"hullo", "hello", "hullo"},
        {"", "hello", ""},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(AgentBrowserState::draftAfterDelivery(QString::fromUtf8(testCase.current),
                                                        QString::fromUtf8(testCase.sent)),
                  QString::fromUtf8(testCase.left))
            << testCase.current;
    }
}

// Runs the real scan against a program that hangs until released. If the scan blocked the event
// loop, the timer below could not fire while it is still under way.
TEST(AgentBrowserDiscovery, TheScanRunsWhileTheWindowKeepsAnswering) {
    TempHome home;
    TempSettings settings;
    // A Codex whose version probe answers only once the test lets it.
    const QString codex = home.filePath(QStringLiteral(".local/bin/codex"));
    const QString release = home.filePath(QStringLiteral("release-probe"));
    QDir().mkpath(QFileInfo(codex).path());
    QFile script(codex);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script polls for the release file and prints its version once the file exists, so the
    // test decides when the probe ends.
    script.write("#!/bin/sh\nwhile [ ! -e '" + release.toUtf8() +
                 "' ]; do sleep 0.02; done\necho 'codex-cli 9.9.9'\n");
    script.close();
    // The scan has to run the script, so the owner needs the right to execute it.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // No adapters and no prepared discovery are passed, so the state looks for installed agents by
    // itself.
    AgentBrowserState state{AgentService()};
    state.appear();
    EXPECT_TRUE(state.discovering());
    bool served = false;
    // A timer of zero length fires on the next turn of the event loop, which proves that the loop
    // gets its turns.
    QTimer::singleShot(0, [&] { served = true; });
    ASSERT_TRUE(waitUntil([&] { return served; }, waitLimit));
    // The probe cannot have ended, as its release file does not exist yet; the timer was therefore
    // served during the scan.
    EXPECT_TRUE(state.discovering());
    // Opening for writing creates the file, and its mere existence is what the script waits for.
    // Nothing needs to be written.
    ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));

    ASSERT_TRUE(waitUntil([&] { return !state.discovering(); }, 20000));
    ASSERT_FALSE(state.agents().isEmpty());
    EXPECT_EQ(state.agents().first().id, "codex");
    // The version is the script's output line without its line end, proof that the result came
    // from this probe.
    EXPECT_EQ(state.agents().first().version, "codex-cli 9.9.9");
    // Codex has no adapter in this service: selected, with its note.
    ASSERT_TRUE(state.selectedAgent());
    EXPECT_EQ(state.selectedAgent()->id, "codex");
    EXPECT_EQ(state.note(), "This agent does not expose sessions yet");
}
