/*
 * Opens the application's windows one per test case, at a given desktop font size and language,
 * and fails for each text that is cut or overlapped and for a window that does not fit the screen.
 * The fixture builds a store on a fresh database and a fake bridge, and the test body picks the
 * window, fills it and waits until its background work has arrived. checkWindow() then measures it
 * at its opening size and, where it can be resized, at its minimum. Inbox windows go on through a
 * range of widths. That order matters, because content arriving after the measurement would go
 * unchecked.
 */
#include "text_fit_check.h"

#include "agentbrowser/agent_browser_view.h"
#include "agents/agent_adapter.h"
#include "agents/agent_session_archive.h"
#include "agents/agent_work.h"
#include "capture/capture_panel_controller.h"
#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "firstrun/first_run_view.h"
#include "firstrun/first_run_window_controller.h"
#include "inbox/inbox_layout.h"
#include "inbox/inbox_services.h"
#include "inbox/inbox_view.h"
#include "inbox/remote_status_sheet.h"
#include "l10n/l10n.h"
#include "platform/cloud/sync_folder.h"
#include "platform/user_defaults.h"
#include "settings/settings_section.h"
#include "settings/settings_services.h"
#include "settings/settings_view.h"
#include "shell/window_controllers.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "store/queue_delivery_outcome.h"
#include "store/wren_notification.h"
#include "support/desktop_font.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"
#include "support/test_agent.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// For waits that depend on background work, such as the agent scan or the loading of messages.
// waitUntil() returns as soon as its condition holds, so a high limit costs time just when a test
// fails.
constexpr int waitLimit = 15000;

// The order carries meaning. caseName() uses the value as an index, the first run and inbox cases
// subtract their first value to get a step or a layout, and allCases() takes settingsFeedback as
// the last one. A new window needs its place in the names table too.
enum class Window {
    capturePanel,
    firstRunWelcome,
    firstRunPairing,
    firstRunAgents,
    inboxThree,
    inboxBottom,
    inboxSidebar,
    inboxRemoteStatus,
    agents,
    settingsGeneral,
    settingsPanel,
    settingsAgents,
    settingsIntegrations,
    settingsRemote,
    settingsSync,
    settingsUsage,
    settingsUpdates,
    settingsLab,
    settingsFeedback,
};

// The language is stored as the preference value exactly as written here.
struct Case {
    Window window;
    int desktopPixels;
    const char *language;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Case &c, std::ostream *out) {
    *out << "window " << int(c.window) << " at " << c.desktopPixels << " px in " << c.language;
}

// A desktop font at which the designed windows are larger than the screen: they open as large as
// it allows, their content scrolls and long texts may be shortened, but nothing is cut off.
constexpr int crampedPixels = 34;

// Session titles as long as real ones: at a larger font each wraps to two lines.
class ListedSessions : public AgentAdapter {
public:
    explicit ListedSessions(QString agentID)
        : m_agentID(std::move(agentID)) {}

    QString agentID() const override { return m_agentID; }
    QCoro::Task<std::expected<QList<AgentSession>, AgentAdapterError>> listSessions(int) override {
        // A title of every length, one letter apart: some wrap just where the row's width ends,
        // and enough of them that the list scrolls (its scroll bar takes from that width).
        const QString sentence = QStringLiteral("Make the parser keep the first line of each block comment");
        // One Chinese title and one short one come first. The loop adds lengths 16 to 57 of the
        // sentence, 42 titles, for 44 sessions in total.
        QStringList titles{QStringLiteral("修复同步日志在断网后重复写入的问题，并补上测试"),
                           QStringLiteral("Short one")};
        for (qsizetype length = 16; length <= sentence.size(); ++length) {
            // A cut that ends on a space loses it: length 16 gives "Make the parser", which has 15
            // letters.
            titles.append(sentence.left(length).trimmed());
        }
        QList<AgentSession> sessions;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            // Sessions lie two minutes apart with the newest first, from 2 to 88 minutes ago. Both
            // agents use the same ids s0, s1 and so on; agentID and the locator ("codex:0",
            // "claude:0") tell them apart.
            sessions.append(AgentSession{
                .id = QStringLiteral("s%1").arg(i),
                .agentID = m_agentID,
                .title = titles[i],
                .updatedAt = QDateTime::currentDateTimeUtc().addSecs(-120 * (i + 1)),
                .projectPath = QStringLiteral("/home/ana/src/parser"),
                .messageCount = std::nullopt,
                .locator = m_agentID + QLatin1Char(':') + QString::number(i),
            });
        }
        co_return sessions;
    }
    QCoro::Task<std::expected<QList<AgentMessage>, AgentAdapterError>> messages(AgentSession, int) override {
        // The same short exchange for whichever session is asked for, so the wait for loaded
        // messages in the test can end.
        co_return QList<AgentMessage>{
            AgentMessage{.id = QStringLiteral("m1"),
                         .role = AgentMessage::Role::user,
                         .text = QStringLiteral("Why does the second line go missing?"),
                         .timestamp = std::nullopt},
            AgentMessage{.id = QStringLiteral("m2"),
                         .role = AgentMessage::Role::assistant,
                         .text = QStringLiteral("The lexer stops at the first newline inside the comment."),
                         .timestamp = std::nullopt},
        };
    }
    QCoro::Task<std::expected<void, AgentAdapterError>> send(QString, AgentSession) override { co_return {}; }

private:
    QString m_agentID;
};

AgentRecord agentRecord(const QString &id, const QString &name, bool readable) {
    AgentRecord record = testAgent(id, name, readable);
    record.version = QStringLiteral("1.2.3");
    return record;
}

// Also serves as the test for "is this a settings window": other windows give no value, which the
// test body and allCases() both rely on.
std::optional<SettingsSection> settingsSectionOf(Window window) {
    switch (window) {
    case Window::settingsGeneral:
        return SettingsSection::general;
    case Window::settingsPanel:
        return SettingsSection::panel;
    case Window::settingsAgents:
        return SettingsSection::agents;
    case Window::settingsIntegrations:
        return SettingsSection::integrations;
    case Window::settingsRemote:
        return SettingsSection::remote;
    case Window::settingsSync:
        return SettingsSection::sync;
    case Window::settingsUsage:
        return SettingsSection::usage;
    case Window::settingsUpdates:
        return SettingsSection::updates;
    case Window::settingsLab:
        return SettingsSection::lab;
    case Window::settingsFeedback:
        return SettingsSection::feedback;
    default:
        return std::nullopt;
    }
}

std::string caseName(const testing::TestParamInfo<Case> &info) {
    // Has to follow the order of the Window enum entry by entry, since the value is the index.
    static const char *const names[] = {
        "CapturePanel",  "FirstRunWelcome", "FirstRunPairing",      "FirstRunAgents",   "InboxThree",
        "InboxBottom",   "InboxSidebar",    "InboxRemoteStatus",    "Agents",           "SettingsGeneral",
        "SettingsPanel", "SettingsAgents",  "SettingsIntegrations", "SettingsRemote",   "SettingsSync",
        "SettingsUsage", "SettingsUpdates", "SettingsLab",          "SettingsFeedback",
    };
    std::string language = info.param.language;
    // GoogleTest does not accept a hyphen in a parameter name. The inbox with three panes at 13 px
    // in zh-Hans becomes "InboxThreeAt13pxzhHans".
    language.erase(std::remove(language.begin(), language.end(), '-'), language.end());
    return std::string(names[int(info.param.window)]) + "At" + std::to_string(info.param.desktopPixels) +
           "px" + language;
}

std::string rectText(const QRect &rect) {
    return QStringLiteral("%1×%2 at %3,%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y())
        .toStdString();
}

// Settles a shown window: layouts, deferred resizes and the work the window started.
void settle() {
    // Handling events can post new ones, such as another layout request after a resize, hence the
    // second round after processEvents().
    processPostedEvents();
    QApplication::processEvents();
    processPostedEvents();
}

} // namespace

class WindowTextFit : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The windows are checked on a laptop's screen: the larger font must not push them off it.
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
        // Style and language are set before a window exists, so that its texts and metrics are
        // right from construction. A fatal assertion in SetUp() keeps GoogleTest from running the
        // test body.
        applyBriskletStyle(*qApp);
        AgentSessionArchive::setDefaults(nullptr);
        settings.defaults().setValue(L10n::preferenceKey(), QString::fromLatin1(GetParam().language));
        auto context =
            LarkspurPersistence::openContainer(dir.filePath(QStringLiteral("Pebblewright.sqlite")));
        ASSERT_TRUE(context.has_value());
        // The database lies in a temporary folder made for this case, so ideas saved by another
        // case cannot show up here.
        auto created = LarkspurStore::create(std::move(*context), bridge, settings.defaults(), {});
        ASSERT_TRUE(created.has_value());
        store = std::move(*created);
    }

    // Waits for scans still running on the pool, so that none outlives the temporary home and the
    // other members, which are destroyed after this.
    void TearDown() override { AgentWork::pool().waitForDone(); }

    // Ideas of each state, routed to tasks with long and short titles.
    void fillInbox() {
        const QString release = QStringLiteral("019a1c2e-7d3b-7f10-9a44-0c7d2b1e5f01");
        const QString redesign = QStringLiteral("019a1c2e-7d3b-7f10-9a44-0c7d2b1e5f02");
        const auto task = [](const QString &id, const QString &title) {
            WorkContextItem item;
            item.id = id;
            item.title = title;
            item.isAvailable = true;
            item.recency = QDateTime::currentDateTimeUtc();
            return item;
        };
        // The tasks are loaded before ideas are saved, so the ids used below as source and target
        // already belong to known threads with titles.
        bridge->setImmediateThreads(FakeCodexBridge::ThreadsResult(
            QList<WorkContextItem>{task(release, QStringLiteral("Release checklist")),
                                   task(redesign, QStringLiteral("收件箱重新设计"))}));
        runTask(store->refreshThreads());
        const auto save = [this](const QString &text, std::optional<QString> source,
                                 std::optional<QString> target) {
            // saveCurrent() takes what the store holds at that moment, so source, target and text
            // must be set first. If saving fails, the null id is returned.
            store->setSource(source);
            store->setTarget(target);
            store->setDraftText(text);
            return store->saveCurrent().value_or(QUuid());
        };
        savedIdea =
            save(QStringLiteral("Check that the updater verifies the .sha256 file before opening the image"),
                 release, release);
        // The fake's outcome is set before the queue() call it is meant for: this one succeeds,
        // the next fails with a message to show.
        bridge->setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
        runTask(store->queue(save(QStringLiteral("把列表拆成单独的部件"), redesign, redesign)));
        bridge->setImmediateQueueOutcome(
            QueueDeliveryOutcome::failed(1, QStringLiteral("Codex could not be launched.")));
        selectedIdea =
            save(QStringLiteral("Retry: add keyboard shortcuts to the layout menu"), redesign, release);
        // Queued after its id is kept, because the inbox tests select this failed idea.
        runTask(store->queue(selectedIdea));
        save(QStringLiteral("Write the closing note for the inbox"), std::nullopt, std::nullopt);
        archivedIdea = save(QStringLiteral("Rename the settings pages"), release, std::nullopt);
        // Together with the ideas above this makes five: one saved with a target, one queued, one
        // failed, one saved without source or target, and this archived one.
        store->archive(archivedIdea);
    }

    SettingsServices settingsServices() {
        SettingsServices result =
            SettingsServices::standard({}, std::make_shared<SyncFolder>(UserDefaults::standard()));
        // The services start as the standard ones, and those that would reach the real system are
        // replaced: agents come from a fixed list, opening a link or file does nothing, and the
        // updater is pointed at this machine and a folder in the temporary home.
        result.home = home.path();
        result.scanAgents = [](double) {
            return std::vector<AgentRecord>{
                agentRecord(QStringLiteral("codex"), QStringLiteral("Codex"), true),
                agentRecord(QStringLiteral("claude"), QStringLiteral("Claude Code"), true),
                agentRecord(QStringLiteral("cursor"), QStringLiteral("Cursor"), false)};
        };
        // No usage is available, so the page shows its state without figures and does not depend
        // on an account.
        result.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> { co_return std::nullopt; };
        result.openCodex = [] {};
        result.openUrl = [](const QUrl &) { return true; };
        result.revealFile = [](const QString &) {};
        result.chooseFolder = [](const QString &) { return QString(); };
        result.updater.service = QUrl(QStringLiteral("https://127.0.0.1:9/api"));
        result.updater.downloadFolder = home.filePath(QStringLiteral("Downloads"));
        result.bridgePort = 9;
        return result;
    }

    void installAgentPrograms() {
        const QString bin = QDir::home().filePath(QStringLiteral(".local/bin"));
        QDir().mkpath(bin);
        for (const auto &[name, body] : {std::pair{"codex", "echo 'codex-cli 0.46.0'"},
                                         std::pair{"claude", "echo '2.0.14 (Claude Code)'"}}) {
            QFile file(QDir(bin).filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("#!/bin/sh\n") + body + "\n");
            // Closed before it can be run, since Linux refuses to execute a file still open for
            // writing. The owner's execute permission is needed as well.
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Checks the window at the size it opens with, and a resizable one also at its minimum: it
    // lies within the screen's free area, and every text of it can be read.
    void checkWindow(QWidget *window, const char *what) {
        settle();
        keepPicture(window, "default");
        const QRect available = window->screen()->availableGeometry();
        // What the window manager adds around the contents. minimumSize() leaves it out, so it is
        // added back before comparing with the screen.
        const QSize frame = window->frameGeometry().size() - window->size();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << what << " opens at " << rectText(window->frameGeometry()) << " on a screen whose free area is "
            << rectText(available);
        // expandedTo() takes the larger value in each direction, so the result equals the free
        // area just when the minimum fits both ways. With 1366×728 free, a minimum of 900×800
        // gives 1366×800 and fails.
        EXPECT_TRUE(available.size().expandedTo(window->minimumSize() + frame) == available.size())
            << what << " can be made no smaller than " << rectText(QRect(QPoint(), window->minimumSize()))
            << " on a screen whose free area is " << rectText(available);
        for (const QString &problem :
             textFitProblems(window, {.elisionAllowed = GetParam().desktopPixels >= crampedPixels})) {
            ADD_FAILURE() << what << " at its default size " << window->width() << "×" << window->height()
                          << ": " << problem.toStdString();
        }
        // A window without a minimum in one direction, or with a fixed size, has no second size
        // worth checking.
        if (window->minimumSize().isEmpty() || window->minimumSize() == window->maximumSize()) {
            return;
        }
        // The window is not put back afterwards. For an inbox, checkRegularWidths() therefore runs
        // at the height left here.
        window->resize(window->minimumSize());
        settle();
        keepPicture(window, "minimum");
        for (const QString &problem : textFitProblems(window, {.elisionAllowed = true})) {
            ADD_FAILURE() << what << " at its minimum size " << window->width() << "×" << window->height()
                          << ": " << problem.toStdString();
        }
    }

    // The inbox at every width that shows a regular layout, from the narrowest up to the widest
    // the screen holds, with each thing the detail pane shows: the composer, and ideas whose
    // action rows differ. The detail pane takes all the width the layout leaves.
    void checkRegularWidths(QWidget *window, InboxView &view) {
        // Widths passed to resize() exclude the frame, so it is taken off the free width: 1366
        // free with a 10 px frame leaves 1356.
        const int frame = window->frameGeometry().width() - window->width();
        const int widest = window->screen()->availableGeometry().width() - frame;
        // Not a plain query: it resizes the window and lets the layout follow before reading the
        // kind. The width it was last called with stays in effect.
        const auto regularAt = [&](int width) {
            window->resize(width, window->height());
            settle();
            return view.bodyKind() == InboxBodyKind::regular;
        };
        // Just below the designed threshold, and up from there to the first regular width.
        int narrowest = qCeil(InboxMetrics::compactBodyBelow * briskletTextScale()) - 2;
        // Makes sure the search starts on the compact side. If the start were already regular, the
        // first width found would be the start and not the true limit. With a threshold of 900 and
        // a text scale of 1.5, for example, the search would begin at 1348.
        ASSERT_FALSE(regularAt(narrowest)) << narrowest;
        while (narrowest <= widest && !regularAt(narrowest)) {
            ++narrowest;
        }
        // The search gives up one pixel past the widest width, so a failed search ends with
        // narrowest greater than widest.
        ASSERT_LE(narrowest, widest) << "no regular layout on this screen";
        QList<int> widths;
        // Room changes the detail pane's content only gradually: a width every few letters.
        for (int width = narrowest; width < widest; width += 24) {
            widths.append(width);
        }
        // The loop stops short of the widest width, so it is added by itself: from 1000 to 1060
        // the widths are 1000, 1024, 1048 and 1060.
        widths.append(widest);

        // The callbacks hold references to the local view and fixture, which is fine because they
        // run within this function.
        struct Shown {
            const char *what;
            const char *picture;
            std::function<void()> show;
        };
        const Shown shown[] = {
            {"the composer", "narrowest-composer", [&] { view.state().compose(); }},
            {"a saved idea", "narrowest-saved",
             [&] {
                 // The filter goes first, so that the idea selected next is one the list can
                 // contain.
                 view.state().setStatusFilter(std::nullopt);
                 view.state().setSelectedCaptureID(savedIdea);
             }},
            {"a failed idea", "narrowest-failed",
             [&] {
                 view.state().setStatusFilter(std::nullopt);
                 view.state().setSelectedCaptureID(selectedIdea);
             }},
            {"an archived idea", "narrowest-archived",
             [&] {
                 view.state().setStatusFilter(CaptureStatus::archived);
                 view.state().setSelectedCaptureID(archivedIdea);
             }},
        };
        for (const Shown &detail : shown) {
            // Set once, then carried through the widths, so a detail has to survive resizing as it
            // would when a user drags the window edge.
            detail.show();
            for (const int width : widths) {
                window->resize(width, window->height());
                settle();
                // Regular was established for the narrowest width before the details were chosen.
                // A detail that pushed the layout back to compact would make the checks below
                // measure something else.
                ASSERT_EQ(view.bodyKind(), InboxBodyKind::regular) << width;
                if (width == narrowest) {
                    keepPicture(window, detail.picture);
                }
                // An idea's title and its tasks' names are the user's words, shortened with "…"
                // where the pane is narrow; the window's own texts are never shortened.
                for (const QString &problem : textFitProblems(window, {.elisionAllowed = true})) {
                    ADD_FAILURE() << "inbox " << width << " wide showing " << detail.what << ": "
                                  << problem.toStdString();
                }
            }
        }
    }

    // When PEBBLEWRIGHT_SCREENSHOT_DIR names a folder, the window as checked is kept there to look at.
    static void keepPicture(QWidget *window, const char *size) {
        const QString folder = qEnvironmentVariable("PEBBLEWRIGHT_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        QDir().mkpath(folder);
        // The index 0 is a filler, as caseName() reads just the parameter. The file gets the
        // test's own name and the size, such as "InboxThreeAt13pxen-minimum.png".
        const std::string name = caseName(testing::TestParamInfo<Case>(GetParam(), 0));
        window->grab().save(QDir(folder).filePath(QString::fromStdString(name) + QLatin1Char('-') +
                                                  QString::fromLatin1(size) + QStringLiteral(".png")));
    }

    // Members are destroyed in reverse order, so the store goes before the bridge, the database
    // folder and the settings it was created with. Keep it declared after them.
    TempHome home;
    TempSettings settings;
    QTemporaryDir dir;
    std::shared_ptr<FakeCodexBridge> bridge = std::make_shared<FakeCodexBridge>();
    std::unique_ptr<LarkspurStore> store;
    QUuid savedIdea;
    QUuid selectedIdea;
    QUuid archivedIdea;
};

TEST_P(WindowTextFit, FitsTheScreenAndNoTextIsCutOrOverlapped) {
    const Case c = GetParam();
    // Kept alive for the whole test body. Windows are built below it, so they start out with this
    // font size.
    const DesktopFont desktop(c.desktopPixels);
    switch (c.window) {
    case Window::capturePanel: {
        CapturePanelController::Options options;
        options.launchArguments = QStringList();
        // Reduced motion is switched on, and the wait below still makes sure no animation of the
        // controller is running: a panel caught in motion would be measured at a passing position.
        options.reduceMotion = [] { return true; };
        CapturePanelController controller(
            *store, [] {}, std::move(options));
        store->setDraftText(QStringLiteral("An idea about the parser"));
        controller.show();
        ASSERT_TRUE(waitUntil([&] {
            const auto animations = controller.findChildren<QAbstractAnimation *>();
            return std::none_of(animations.begin(), animations.end(),
                                [](const QAbstractAnimation *animation) {
                                    return animation->state() != QAbstractAnimation::Stopped;
                                });
        }));
        checkWindow(controller.window(), "capture panel");
        controller.hide();
        return;
    }
    case Window::firstRunWelcome:
    case Window::firstRunPairing:
    case Window::firstRunAgents: {
        installAgentPrograms();
        // The enum order gives the step: Welcome is 0, Pairing 1 and Agents 2. The programs are
        // installed before the controller exists, so the scan can find them.
        const int step = int(c.window) - int(Window::firstRunWelcome);
        FirstRunWindowController controller([] {}, step);
        controller.showWindow();
        auto *view = controller.window()->findChild<FirstRunView *>();
        ASSERT_NE(view, nullptr);
        // The found agents can add rows, so measuring before the scan ends would miss their texts.
        ASSERT_TRUE(waitUntil([&] { return view->hasScannedAgents(); }, waitLimit));
        checkWindow(controller.window(), "first run");
        return;
    }
    case Window::inboxThree:
    case Window::inboxBottom:
    case Window::inboxSidebar: {
        fillInbox();
        InboxServices services;
        services.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> {
            co_return std::nullopt;
        };
        services.copyAndOpenCodex = [](QString) -> QCoro::Task<WrenNotification> {
            co_return WrenNotification::make(WrenNotificationKind::success, QString());
        };
        services.openCodexApp = [] {};
        InboxWindowController controller(InboxView::factory(*store, std::move(services)));
        auto *view = qobject_cast<InboxView *>(controller.window()->rootView());
        ASSERT_NE(view, nullptr);
        // inboxThree, inboxBottom and inboxSidebar map to indexes 0, 1 and 2, so allInboxLayouts
        // has to keep the same order. Layout and selection are set before showing, so the window
        // opens in the state to be checked.
        view->state().setLayout(allInboxLayouts[std::size_t(int(c.window) - int(Window::inboxThree))]);
        view->state().setSelectedCaptureID(selectedIdea);
        controller.showWindow();
        checkWindow(controller.window(), "inbox");
        // Runs second on purpose: it resizes the window, and checkWindow() needs the size it
        // opened with.
        checkRegularWidths(controller.window(), *view);
        return;
    }
    case Window::inboxRemoteStatus: {
        RemoteStatusSheet sheet(QStringLiteral("042042"));
        sheet.show();
        checkWindow(&sheet, "remote status sheet");
        return;
    }
    case Window::agents: {
        // Two agents have sessions to list. The third record, Cursor, is marked unreadable and has
        // no adapter, so the window also has to show an agent without sessions.
        const AgentService service({std::make_shared<ListedSessions>(QStringLiteral("codex")),
                                    std::make_shared<ListedSessions>(QStringLiteral("claude"))});
        const auto discover = []() -> QCoro::Task<std::vector<AgentRecord>> {
            co_return std::vector<AgentRecord>{
                agentRecord(QStringLiteral("codex"), QStringLiteral("Codex"), true),
                agentRecord(QStringLiteral("claude"), QStringLiteral("Claude Code"), true),
                agentRecord(QStringLiteral("cursor"), QStringLiteral("Cursor"), false)};
        };
        AgentBrowserView *view = nullptr;
        // The factory also hands the view to the test through the outer pointer, while the
        // controller manages the window around it.
        AgentWindowController controller([&] { return view = new AgentBrowserView(service, discover); });
        controller.showWindow();
        // Both conditions are needed: before a session is selected nothing is loading either, so
        // the second alone could hold too early.
        ASSERT_TRUE(waitUntil(
            [&] { return view->state().selectedSession().has_value() && !view->state().loadingMessages(); },
            waitLimit));
        checkWindow(controller.window(), "agents window");
        return;
    }
    default:
        break;
    }
    const std::optional<SettingsSection> section = settingsSectionOf(c.window);
    // The windows with a case of their own have returned by now. An enum value with neither a case
    // nor a section stops here.
    ASSERT_TRUE(section.has_value());
    SettingsView *view = nullptr;
    SettingsWindowController controller([&] { return view = new SettingsView(settingsServices()); });
    // Relies on the controller calling the factory in its constructor, as view is null until then.
    // The section is chosen before showing, so the window opens on it.
    view->selectSection(*section);
    controller.showWindow();
    if (*section == SettingsSection::agents || *section == SettingsSection::integrations) {
        // The agent scan runs on the agents' pool; its rows arrive afterwards.
        AgentWork::pool().waitForDone();
        settle();
    }
    checkWindow(controller.window(), "settings");
}

namespace {

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (int window = 0; window <= int(Window::settingsFeedback); ++window) {
        for (const char *language : {"en", "zh-Hans"}) {
            // 19 windows in two languages at two sizes make 76 cases. The three first run steps
            // and ten settings pages add a cramped one per language, 26 more, for 102.
            for (const int pixels : {13, 21}) {
                cases.push_back({Window(window), pixels, language});
            }
            // The windows whose content scrolls, at a font too large for the screen to hold them.
            const bool scrolls =
                (window >= int(Window::firstRunWelcome) && window <= int(Window::firstRunAgents)) ||
                settingsSectionOf(Window(window)).has_value();
            if (scrolls) {
                cases.push_back({Window(window), crampedPixels, language});
            }
        }
    }
    return cases;
}

} // namespace

// Names from caseName() must be unique within the suite. Window, size and language together make
// them so, as no combination is listed twice.
INSTANTIATE_TEST_SUITE_P(Windows, WindowTextFit, testing::ValuesIn(allCases()), caseName);
