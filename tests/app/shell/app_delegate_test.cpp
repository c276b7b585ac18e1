/*
 * Drives AppDelegate through launch, windows, handed-over arguments, settings changes and
 * termination, with a real store in a test home and fakes for the panel, hot key, sync, remote
 * server and front application. SetUp() fills ShellServices with factories that append to one
 * shared log, and many tests compare that log to check the order of steps. A test changes the
 * services or settings first, then calls launch(), which runs both launch stages and waits for the
 * bootstrap. The delegate owns what the factories return; the fixture keeps raw pointers only to
 * poke the fakes. Derived fixtures add failing disks, file modes and argument tables.
 */
#include "shell/app_delegate.h"

#include "agentbrowser/agent_browser_view.h"
#include "agentbrowser/session_list_column.h"
#include "firstrun/first_run_window_controller.h"
#include "hooks/codex_hooks.h"
#include "hooks/hooks_changed_notifier.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/inbox_presentation.h"
#include "inbox/inbox_view.h"
#include "l10n/l10n.h"
#include "platform/app_paths.h"
#include "platform/uuid.h"
#include "recording_notifier.h"
#include "shell/hook_event_monitor.h"
#include "shell/status_item.h"
#include "shell/window_controllers.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// A real window, so that visibility and focus can be checked, with log entries for each call. The
// generation number in the entries tells the panel built at launch from the one a language switch
// builds, as in "panel1.hide" and "panel2.show".
class FakePanel : public CapturePanelControlling {
public:
    FakePanel(QStringList &log, int generation)
        : m_log(log)
        , m_generation(generation) {
        m_window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_window.setObjectName(QStringLiteral("panel%1").arg(generation));
    }
    void show() override {
        m_log.append(QStringLiteral("panel%1.show").arg(m_generation));
        m_window.show();
    }
    void hide() override {
        m_log.append(QStringLiteral("panel%1.hide").arg(m_generation));
        m_window.hide();
    }
    // arg() writes a bool as a number, so the entries read "panel1.setFloating(1)" and
    // "panel1.setFloating(0)".
    void setFloating(bool floating) override {
        m_log.append(QStringLiteral("panel%1.setFloating(%2)").arg(m_generation).arg(floating));
    }
    // The window is a plain member, so in a const method it is const too; the interface wants a
    // widget that callers can change.
    QWidget *window() const override { return const_cast<QWidget *>(&m_window); }
    // A hidden panel reports an empty rectangle, so there is nothing for another window to keep
    // clear of.
    QRect actionArea() const override { return m_window.isVisible() ? actions : QRect(); }
    // Where the buttons are said to be while the panel shows.
    QRect actions;

private:
    // Refers to the fixture's log, so the panel has to be gone before the fixture is.
    QStringList &m_log;
    int m_generation;
    QWidget m_window;
};

// Registers nothing with the system; press() runs the stored action just as the real key would.
class FakeHotKey : public GlobalHotKey {
public:
    explicit FakeHotKey(Action action)
        : GlobalHotKey(std::move(action)) {}
    void press() { trigger(); }
};

class FakeFrontApplications : public FrontApplicationSource {
public:
    std::optional<FrontApplication> frontmost() const override { return current; }
    // Stores the application before it emits the signal, so a slot that asks frontmost() already
    // gets the new one.
    void activate(const FrontApplication &application) {
        current = application;
        Q_EMIT activated(application);
    }
    std::optional<FrontApplication> current;
};

class FakeSync : public IdeaSyncControlling {
public:
    explicit FakeSync(QStringList &log)
        : m_log(log) {}
    bool isEnabled() const override { return enabled; }
    bool isAvailable() const override { return true; }
    QString statusMessage() const override { return QStringLiteral("等待同步"); }
    void setEnabled(bool on) override {
        m_log.append(QStringLiteral("sync.setEnabled(%1)").arg(on));
        enabled = on;
    }
    // Finishes without ever suspending, so a caller that awaits it goes on at once.
    QCoro::Task<void> synchronizeNow() override {
        m_log.append(QStringLiteral("sync.synchronizeNow"));
        co_return;
    }
    void startLoop() override { m_log.append(QStringLiteral("sync.startLoop")); }
    void stopLoop() override { m_log.append(QStringLiteral("sync.stopLoop")); }
    bool enabled = false;

private:
    QStringList &m_log;
};

class FakeRemote : public RemoteContinuationServing {
public:
    FakeRemote(QStringList &log, QString code)
        : m_log(log)
        , m_code(std::move(code)) {}
    std::expected<void, QString> start() override {
        m_log.append(QStringLiteral("remote.start"));
        // The attempt is logged before the error is returned, and running stays false. A test can
        // thus tell a server that was tried and refused from one that was never started.
        if (startError) {
            return std::unexpected(*startError);
        }
        running = true;
        return {};
    }
    void stop() override {
        m_log.append(QStringLiteral("remote.stop"));
        running = false;
    }
    bool isRunning() const override { return running; }
    QString pairingCode() const override { return m_code; }
    bool running = false;
    std::optional<QString> startError;

private:
    QStringList &m_log;
    QString m_code;
};

class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override {
        settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("en"));
        // Keeps the first-run window away. Tests that want it set this key back to false before
        // they launch.
        settings.defaults().setValue(QStringLiteral("Brisklet.firstRunCompleted"), true);
        // The task list is answered at once and empty, so the refresh at the start succeeds
        // without a warning.
        bridge->setImmediateThreads(QList<WorkContextItem>{});
        // Opens the real store on the default file, so tests can put a file there beforehand or
        // look into it afterwards. An error is turned into text here, because the launch alert
        // shows it.
        services.openStore = [this]() -> ShellServices::StoreResult {
            log.append(QStringLiteral("store"));
            auto created = LarkspurStore::create(bridge);
            if (!created) {
                return std::unexpected(description(created.error()));
            }
            return std::move(*created);
        };
        services.makeSyncController = [this](LarkspurStore &, const std::optional<QString> &container) {
            log.append(QStringLiteral("sync(%1)").arg(container.value_or(QStringLiteral("none"))));
            auto sync = std::make_unique<FakeSync>(log);
            // The delegate takes ownership, so this pointer is good only as long as the delegate
            // keeps the controller.
            sync_ = sync.get();
            return sync;
        };
        services.makeRemoteServer = [this](const QUuid &id, const QString &code,
                                           const QString &ledger) -> ShellServices::RemoteResult {
            log.append(QStringLiteral("remote"));
            // Kept in the order id, code, ledger path, which the remote tests read by index.
            remoteArguments = {Uuid::format(id), code, ledger};
            if (remoteCreateError) {
                return std::unexpected(*remoteCreateError);
            }
            auto remote = std::make_unique<FakeRemote>(log, code);
            // Copied when the server is made, so a test may change remoteStartError between two
            // starts of the server without launching again.
            remote->startError = remoteStartError;
            return remote;
        };
        services.makeCapturePanel = [this](LarkspurStore &, std::function<void()> onOpenInbox) {
            ++panelGeneration;
            log.append(QStringLiteral("panel%1").arg(panelGeneration));
            openInbox = std::move(onOpenInbox);
            return std::make_unique<FakePanel>(log, panelGeneration);
        };
        // A plain label is enough for tests that only ask whether the window shows. Those that
        // need the menu, the composer or the search field replace this factory with one for the
        // real InboxView.
        services.makeInboxView = [this](LarkspurStore &, InboxPresentation &) {
            log.append(QStringLiteral("inbox"));
            return new QLabel(QStringLiteral("inbox"));
        };
        services.makeAgentBrowserView = [this] {
            log.append(QStringLiteral("agents"));
            return new QLabel;
        };
        services.makeSettingsView = [this](const QStringList &arguments) {
            log.append(QStringLiteral("settings"));
            settingsArguments = arguments;
            return new QLabel;
        };
        services.makeFirstRun = [this](std::function<void()> onFinish) {
            log.append(QStringLiteral("firstRun"));
            return std::make_unique<FirstRunWindowController>(std::move(onFinish));
        };
        services.registerHotKey = [this](GlobalHotKey::Action action) -> GlobalHotKey::Result {
            log.append(QStringLiteral("hotKey"));
            // The attempt is logged in either case; only the result differs, so the launch order
            // can be compared with a taken key as well.
            if (hotKeyTaken) {
                return std::unexpected(GlobalHotKey::RegistrationError::hotKey);
            }
            auto hotKey = std::make_unique<FakeHotKey>(std::move(action));
            this->hotKey = hotKey.get();
            return hotKey;
        };
        services.makeFrontApplicationSource = [this] {
            log.append(QStringLiteral("frontApplications"));
            auto source = std::make_unique<FakeFrontApplications>();
            // kitty is in front from the beginning, which is why a launch sets the panel floating
            // before it is first shown.
            source->current = FrontApplication{QStringLiteral("kitty"), false};
            front = source.get();
            return source;
        };
        services.notifier = &notifier;
        services.hooksInstalled = [this] {
            log.append(QStringLiteral("hooksInstalled"));
            return hooksInstalled;
        };
        services.hookEventsFile = home.filePath(QStringLiteral(".brisklet/hook-events.jsonl"));
        services.cloudContainer = QStringLiteral("iCloud.test");
        services.terminateAllProcesses = [this] { log.append(QStringLiteral("terminateAllProcesses")); };
        services.presentCriticalAlert = [this](const QString &message, const QString &informative,
                                               const QString &button) {
            alert = {message, informative, button};
        };
        // Only logs, so the event loop and the test go on after a quit.
        services.quitApplication = [this] { log.append(QStringLiteral("quit")); };
        // A few milliseconds each, so the delayed launch actions run without holding up the tests.
        services.delays = LaunchDelays{5ms, 5ms, 5ms, 10ms, 10ms};
    }

    // The delegate goes first, while the log, the services and the settings it refers to still
    // exist. Hiding what is left keeps a window of this test from taking the focus in the next
    // one.
    void TearDown() override {
        delegate.reset();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            window->hide();
        }
    }

    // The spy is connected before the second launch stage, so a bootstrap that finishes quickly is
    // not missed. Without a store there is no bootstrap to wait for. The new delegate is built
    // before the old one is released, so a test that starts twice resets `delegate` itself first.
    AppDelegate &launch(QStringList arguments = {QStringLiteral("pebblewright")}) {
        delegate = std::make_unique<AppDelegate>(services, arguments);
        delegate->applicationWillFinishLaunching();
        QSignalSpy bootstrapped(delegate.get(), &AppDelegate::bootstrapFinished);
        delegate->applicationDidFinishLaunching();
        if (delegate->store()) {
            EXPECT_TRUE(waitUntil([&] { return bootstrapped.count() == 1; }));
        }
        return *delegate;
    }

    static bool isShown(QWidget *window) { return window && window->isVisible(); }

    // Runs one statement on the local store file through a connection of its own.
    static void runStoreSql(const QString &statement) {
        // A connection name of its own keeps this statement apart from the store's connection. The
        // handle and the query live in the inner block, because removeDatabase() requires that
        // nothing uses the connection any more.
        const QString name = QStringLiteral("app-delegate-store-sql");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(LarkspurPersistence::defaultFilePath());
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    TempHome home;
    TempSettings settings;
    std::shared_ptr<FakeCodexBridge> bridge = std::make_shared<FakeCodexBridge>();
    RecordingNotifier notifier;
    ShellServices services;
    QStringList log;
    QStringList settingsArguments;
    int panelGeneration = 0;
    std::function<void()> openInbox;
    FakeHotKey *hotKey = nullptr;
    bool hotKeyTaken = false;
    FakeFrontApplications *front = nullptr;
    FakeSync *sync_ = nullptr;
    bool hooksInstalled = false;
    QStringList remoteArguments;
    std::optional<QString> remoteCreateError;
    std::optional<QString> remoteStartError;
    QStringList alert;
    // Declared last, so it is also the first member to be destroyed if TearDown() did not run.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchBuildsEverythingInOrder) {
    settings.defaults().setValue(QStringLiteral("Brisklet.remoteContinuationEnabled"), true);
    AppDelegate &app = launch();
    // The whole list is compared, so an added, missing or moved step fails. The hooks are asked
    // for before the store is opened, and the sync loop starts only once the panel shows. The two
    // remote entries are there because of the switch set above.
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("frontApplications"), // remembered before launch finishes
                       QStringLiteral("hooksInstalled"),
                       QStringLiteral("store"),
                       QStringLiteral("sync(iCloud.test)"),
                       QStringLiteral("remote"),
                       QStringLiteral("remote.start"),
                       QStringLiteral("inbox"),
                       QStringLiteral("panel1"),
                       QStringLiteral("panel1.setFloating(1)"), // kitty was in front
                       QStringLiteral("hotKey"),
                       QStringLiteral("panel1.show"),
                       QStringLiteral("sync.startLoop"),
                   }));
    EXPECT_TRUE(app.isSyncLoopRunning());
    EXPECT_FALSE(app.hotKeyRegistrationFailed());
    ASSERT_NE(app.statusItem(), nullptr);
    EXPECT_EQ(app.statusItem()->toolTip(), QStringLiteral("Brisklet · Ctrl+Alt+Space"));
}

TEST_F(AppDelegateTest, QuitWritesTheDraftBeforeEndingProcessGroupsInOrder) {
    settings.defaults().setValue(QStringLiteral("Brisklet.remoteContinuationEnabled"), true);
    // What the store holds at the moment the process groups are ended.
    services.terminateAllProcesses = [this] {
        // Counts the captures inside the callback, because only then is it known whether the draft
        // was written before the processes were ended. A count taken after
        // applicationWillTerminate() would be 1 in either order.
        log.append(
            QStringLiteral("terminateAllProcesses(%1 saved)").arg(delegate->store()->captures().size()));
    };
    AppDelegate &app = launch();
    log.clear();
    app.store()->setDraftText(QStringLiteral("typed just now")); // inside the 0.25 s debounce
    app.applicationWillTerminate();
    // The draft was typed within the debounce time, so "1 saved" can come only from a write that
    // the termination itself made.
    EXPECT_EQ(log, (QStringList{QStringLiteral("sync.stopLoop"), QStringLiteral("remote.stop"),
                                QStringLiteral("terminateAllProcesses(1 saved)")}));
    ASSERT_TRUE(app.store()->activeDraftID().has_value());
    const auto captures = app.store()->captures();
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures[0].text, QStringLiteral("typed just now"));
}

TEST_F(AppDelegateTest, StoreThatCannotOpenShowsTheAlertQuitsAndDeletesNothing) {
    // The file is put in place before any launch has had a chance to create the folder.
    QDir().mkpath(AppPaths::applicationSupport());
    const QString storeFile =
        QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("Pebblewright.store"));
    const QByteArray garbage("this is not a database, and it is the user's");
    {
        QFile file(storeFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    AppDelegate &app = launch();
    EXPECT_EQ(app.store(), nullptr);
    // Has to stop the test when the alert was not shown, as its three parts are read by index
    // below.
    ASSERT_EQ(alert.size(), 3);
    EXPECT_EQ(alert[0], QStringLiteral("Brisklet can't start"));
    EXPECT_TRUE(alert[1].startsWith(QStringLiteral("Could not open local storage. The app did not switch to "
                                                   "temporary storage, to protect your ideas.\n\n")));
    // The fixed beginning is 99 characters long, so a length over 100 means that the reason from
    // the database follows it.
    EXPECT_GT(alert[1].size(), 100);
    EXPECT_EQ(alert[2], QStringLiteral("Quit"));
    // Nothing after the store was built, and the file is untouched.
    EXPECT_EQ(log, (QStringList{QStringLiteral("frontApplications"), QStringLiteral("hooksInstalled"),
                                QStringLiteral("store"), QStringLiteral("quit")}));
    QFile file(storeFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

TEST_F(AppDelegateTest, StartupFailureTextInChinese) {
    settings.defaults().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    // The error is given directly, so the whole alert can be compared and not just its beginning.
    // The reason is appended as it is and not translated.
    services.openStore = [] {
        return ShellServices::StoreResult(std::unexpected(QStringLiteral("disk gone")));
    };
    launch();
    EXPECT_EQ(alert,
              (QStringList{QStringLiteral("Brisklet 无法启动"),
                           QStringLiteral(
                               "无法打开本地数据存储。为避免丢失想法，应用没有切换到临时存储。\n\ndisk gone"),
                           QStringLiteral("退出")}));
}

// A full disk at start: the crash copy of a draft cannot be written back into the store.
struct FailedRestoreCase {
    const char *name;
    // The crash copy goes into a remembered draft (an update) or a new one (an insert).
    bool rememberedDraft;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const FailedRestoreCase &c, std::ostream *out) {
    *out << c.name;
}

class AppDelegateFailedRestore : public AppDelegateTest,
                                 public testing::WithParamInterface<FailedRestoreCase> {};

// The start has a crash copy to write back, and the database refuses exactly that write. The
// application must still come up with the saved ideas, keep the typed text in the composer and
// leave the crash copy where it is.
TEST_P(AppDelegateFailedRestore, TheApplicationStartsWithItsIdeasAndKeepsTheCrashCopy) {
    const FailedRestoreCase &c = GetParam();
    // A fixed time keeps the rows the same in each run; the draft is one second younger than the
    // idea.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const Capture idea(QUuid::createUuid(), QStringLiteral("an idea saved last week"), std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, time, time, CaptureStatus::saved,
                       std::nullopt, std::nullopt);
    const Capture draft(QUuid::createUuid(), QStringLiteral("a draft"), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, time, time.addSecs(1), CaptureStatus::draft, std::nullopt,
                        std::nullopt);
    {
        // Kept in a block, so this context is gone before the trigger is added and the application
        // opens the same file.
        auto context = LarkspurPersistence::makeDefaultContainer();
        ASSERT_TRUE(context.has_value());
        (*context)->insert(idea);
        if (c.rememberedDraft) {
            (*context)->insert(draft);
        }
        ASSERT_TRUE((*context)->save().has_value());
    }
    if (c.rememberedDraft) {
        // The remembered id leads the restore to the existing draft, so it has to update a row.
        // Without the id it inserts a new one.
        settings.defaults().setValue(QStringLiteral("activeDraftID"), Uuid::format(draft.id));
    }
    const QString typed = QStringLiteral("typed just before the crash");
    settings.defaults().setValue(QStringLiteral("draftRecoveryBuffer"), typed);
    // The trigger aborts each write of the chosen kind to the table, while reading still works. It
    // has to fit the case: UPDATE for the remembered draft and INSERT for a new one, or the
    // restore would simply succeed.
    runStoreSql(
        QStringLiteral(
            "CREATE TRIGGER full_disk BEFORE %1 ON Capture BEGIN SELECT RAISE(ABORT, 'disk full'); END")
            .arg(c.rememberedDraft ? QStringLiteral("UPDATE") : QStringLiteral("INSERT")));

    AppDelegate &app = launch();
    // A restore that fails is no reason to stop the start, so the alert for a store that cannot
    // open must not show.
    EXPECT_TRUE(alert.isEmpty()) << alert.join(u'|').toStdString();
    ASSERT_NE(app.store(), nullptr);
    const auto captures = app.store()->captures();
    EXPECT_TRUE(std::any_of(captures.begin(), captures.end(),
                            [&](const CaptureItem &item) { return item.text == idea.text; }));
    // The text comes from the crash copy, although the store could not take it.
    EXPECT_EQ(app.store()->draftText(), typed);
    ASSERT_TRUE(app.store()->notification().has_value());
    EXPECT_EQ(app.store()->notification()->message, QStringLiteral("草稿自动保存失败。"));
    EXPECT_EQ(app.store()->notification()->kind, WrenNotificationKind::error);
    // Still there for the next start, as the file says to another process.
    EXPECT_EQ(
        QSettings(settings.filePath(), QSettings::NativeFormat).value(QStringLiteral("draftRecoveryBuffer")),
        typed);
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, AppDelegateFailedRestore,
                         testing::Values(FailedRestoreCase{"IntoANewDraft", false},
                                         FailedRestoreCase{"IntoTheRememberedDraft", true}),
                         [](const testing::TestParamInfo<FailedRestoreCase> &info) {
                             // The name becomes part of the test's name, where only letters,
                             // digits and underscores are allowed, so the case names have no
                             // spaces.
                             return std::string(info.param.name);
                         });

TEST_F(AppDelegateTest,
       ADeliveryTheCrashLeftUnsettledStillStartsWhenItCannotBeSavedAndTheNextStartSettlesIt) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const Capture idea(QUuid::createUuid(), QStringLiteral("an idea saved last week"), std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, time, time, CaptureStatus::saved,
                       std::nullopt, std::nullopt);
    // A delivery to task "t1" that was still queueing when the last run ended. Settling it at the
    // start means updating this row, which the trigger below refuses.
    const Capture interrupted(QUuid::createUuid(), QStringLiteral("sent as the app crashed"), std::nullopt,
                              QStringLiteral("t1"), std::nullopt, QStringLiteral("Task one"), time,
                              time.addSecs(1), CaptureStatus::queueing, std::nullopt, std::nullopt);
    {
        auto context = LarkspurPersistence::makeDefaultContainer();
        ASSERT_TRUE(context.has_value());
        (*context)->insert(idea);
        (*context)->insert(interrupted);
        ASSERT_TRUE((*context)->save().has_value());
    }
    runStoreSql(QStringLiteral(
        "CREATE TRIGGER full_disk BEFORE UPDATE ON Capture BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    AppDelegate &app = launch();
    EXPECT_TRUE(alert.isEmpty()) << alert.join(u'|').toStdString();
    ASSERT_NE(app.store(), nullptr);
    // Panel, inbox, tray and hot key as at every start.
    for (const char *step : {"inbox", "panel1", "hotKey", "panel1.show", "sync.startLoop"}) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(step)))
            << step << " in " << log.join(u' ').toStdString();
    }
    EXPECT_NE(app.statusItem(), nullptr);
    QStringList texts;
    for (const CaptureItem &item : app.store()->captures()) {
        texts << item.text;
    }
    // Sorted, because the order of the captures is not what is checked here: "an idea…" comes
    // before "sent as…".
    texts.sort();
    EXPECT_EQ(texts, (QStringList{idea.text, interrupted.text}));
    ASSERT_TRUE(app.store()->notification().has_value());
    EXPECT_EQ(app.store()->notification()->kind, WrenNotificationKind::error);
    // The notification holds a text key, so the message is looked up before it is compared with
    // the English words.
    EXPECT_EQ(L10n::text(app.store()->notification()->message),
              QStringLiteral("Local ideas cannot be saved. Interrupted deliveries will be marked unconfirmed "
                             "at the next start."));

    // The next start, with room again, settles the delivery as unconfirmed.
    delegate.reset();
    // The first delegate has been released by now, so its store no longer holds the file while
    // another connection changes the schema.
    runStoreSql(QStringLiteral("DROP TRIGGER full_disk"));
    AppDelegate &again = launch();
    ASSERT_NE(again.store(), nullptr);
    const auto settled = std::find_if(again.store()->captures().begin(), again.store()->captures().end(),
                                      [&](const CaptureItem &item) { return item.id == interrupted.id; });
    ASSERT_NE(settled, again.store()->captures().end());
    // The delivery ends as unknown with the notice as its error, and no notification from the
    // refused start is shown again.
    EXPECT_EQ(settled->status, CaptureStatus::unknown);
    EXPECT_EQ(settled->lastError, LarkspurStore::interruptedDeliveryNotice());
    EXPECT_FALSE(again.store()->notification().has_value());
}

TEST_F(AppDelegateTest, ALockFileLeftByARunKilledWhileWritingDoesNotHoldUpTheFirstKeystroke) {
    // Empty, as a kill between creating it and writing into it leaves it: Qt cannot tell whose it
    // is and waits until it is 30 seconds old.
    {
        // QSettings guards its file with a lock file of the same name plus ".lock", so this one
        // stands in the way of each write to the settings.
        QFile lock(settings.filePath() + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    QElapsedTimer elapsed;
    elapsed.start();
    AppDelegate &app = launch();
    ASSERT_NE(app.store(), nullptr);
    // The first keystroke writes the crash copy of the text before it returns.
    app.store()->setDraftText(QStringLiteral("t"));
    // The time covers the launch as well as the first keystroke. The limit of 10 seconds lies well
    // below the 30 after which the lock counts as stale, so a run that waits for that fails here.
    EXPECT_LT(elapsed.elapsed(), 10'000);
    EXPECT_EQ(
        QSettings(settings.filePath(), QSettings::NativeFormat).value(QStringLiteral("draftRecoveryBuffer")),
        QStringLiteral("t"));
}

// A full disk under the store: what the last run left for the start to save cannot be saved.
struct FullDiskCase {
    const char *name;
    // A delivery the last run was waiting on, else the crash copy of what was typed.
    bool interruptedDelivery;
    QString message;
};

void PrintTo(const FullDiskCase &c, std::ostream *out) {
    *out << c.name;
}

class AppDelegateFullDisk : public AppDelegateTest, public testing::WithParamInterface<FullDiskCase> {
protected:
    void SetUp() override {
        // Has to come first: the base fills in all services, and the factory below replaces one of
        // them.
        AppDelegateTest::SetUp();
        services.openStore = [this]() -> ShellServices::StoreResult {
            log.append(QStringLiteral("store"));
            // The container does not tell the name of its connection, so the names before and
            // after opening are compared and the added one is taken.
            const QStringList before = QSqlDatabase::connectionNames();
            auto context = LarkspurPersistence::makeDefaultContainer();
            if (!context) {
                return std::unexpected(description(context.error()));
            }
            for (const QString &name : QSqlDatabase::connectionNames()) {
                if (!before.contains(name)) {
                    storeConnection = name;
                }
            }
            // Comes between opening the file and creating the store, so whatever the store saves
            // from its creation on meets the limit. SQLite keeps this limit for the connection and
            // not in the file, so it has to be set on the store's own connection.
            limitPages(1);
            auto created = LarkspurStore::create(std::move(*context), bridge, UserDefaults::standard());
            if (!created) {
                return std::unexpected(description(created.error()));
            }
            return std::move(*created);
        };
        // Codex is not there either: every refresh of the task list fails with a warning.
        bridge->setImmediateThreads(std::unexpected(CodexBridgeError::executableNotFound()));
    }

    // The store's file may not grow past this many pages (never below the pages it has): a save
    // that needs more fails as on a full disk.
    void limitPages(int pages) {
        EXPECT_TRUE(QSqlQuery(QSqlDatabase::database(storeConnection))
                        .exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    }

    // The message as the user reads it in the current language, or nothing when no notification is
    // on show.
    std::optional<QString> shownMessage() const {
        const auto notification = delegate->store()->notification();
        return notification ? std::optional(L10n::text(notification->message)) : std::nullopt;
    }

    // Waits for one more call to the bridge and for the loading state to end, so the refresh's
    // warning has reached the store before the caller looks at the message.
    void refreshFromTheStatusMenu() {
        const int calls = bridge->listThreadsCallCount();
        delegate->refreshThreads();
        ASSERT_TRUE(waitUntil([&] {
            return bridge->listThreadsCallCount() == calls + 1 && !delegate->store()->isLoadingContexts();
        }));
    }

    QString storeConnection;
};

TEST_P(AppDelegateFullDisk, TheStoresFailureStaysOnShowUntilASaveSucceeds) {
    const FullDiskCase &c = GetParam();
    // Long enough that writing it needs pages the file does not have.
    const QString longText(40'000, u'x');
    // Leaves the start something long to save. Either a delivery still queueing, whose row has to
    // be rewritten, or a crash copy that has to become a draft. Both are put in place before the
    // page limit exists.
    if (c.interruptedDelivery) {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        auto context = LarkspurPersistence::makeDefaultContainer();
        ASSERT_TRUE(context.has_value());
        (*context)->insert(Capture(QUuid::createUuid(), longText, std::nullopt, QStringLiteral("t1"),
                                   std::nullopt, QStringLiteral("Task one"), time, time,
                                   CaptureStatus::queueing, std::nullopt, std::nullopt));
        ASSERT_TRUE((*context)->save().has_value());
    } else {
        settings.defaults().setValue(QStringLiteral("draftRecoveryBuffer"), longText);
    }

    AppDelegate &app = launch();
    ASSERT_NE(app.store(), nullptr);
    // The start's own refresh of the task list failed after the failed save.
    EXPECT_EQ(bridge->listThreadsCallCount(), 1);
    // The refresh at the start failed after the save did, and its warning must not push the more
    // serious error off the screen.
    EXPECT_EQ(shownMessage(), c.message);
    // A second failing refresh, this time asked for by hand, must not replace the error either.
    refreshFromTheStatusMenu();
    EXPECT_EQ(shownMessage(), c.message);
    EXPECT_EQ(app.store()->notification()->kind, WrenNotificationKind::error);

    // Room again: the next autosave goes through, and a lesser warning shows again.
    limitPages(1'000'000);
    app.store()->setDraftText(QStringLiteral("typed once there was room"));
    // Writes the draft now and does not wait for the debounce. A save that succeeds is what ends
    // the hold of the error.
    app.store()->flushDraft();
    ASSERT_TRUE(app.store()->activeDraftID().has_value());
    // The same failing refresh as before now shows its warning, since no error of the store stands
    // before it any more.
    refreshFromTheStatusMenu();
    EXPECT_EQ(shownMessage(), QStringLiteral("Codex tasks are temporarily unavailable."));
}

INSTANTIATE_TEST_SUITE_P(
    AppDelegate, AppDelegateFullDisk,
    testing::Values(
        FullDiskCase{"InterruptedDelivery", true,
                     QStringLiteral("The disk is full, so local ideas cannot be saved. Interrupted "
                                    "deliveries will be marked unconfirmed at the next start.")},
        FullDiskCase{"CrashCopy", false,
                     QStringLiteral("The disk is full, so the draft could not be autosaved.")}),
    [](const testing::TestParamInfo<FullDiskCase> &info) { return std::string(info.param.name); });

// The modes the user's texts end up with under the usual umask: as they are created, or set
// back by the next start after they were left readable by others.
struct FileModeCase {
    const char *name;
    // Everything was left readable by others (an earlier version, or by hand) before a second start.
    bool loosenedByHand;
};

void PrintTo(const FileModeCase &c, std::ostream *out) {
    *out << c.name;
}

class AppDelegateFileModes : public AppDelegateTest, public testing::WithParamInterface<FileModeCase> {
protected:
    void SetUp() override {
        AppDelegateTest::SetUp();
        // Under 022 a file made without special care would get 0644 and a folder 0755, so 0600 and
        // 0700 show that the mode was asked for. The mask belongs to the whole process, so the old
        // one is kept and put back in TearDown().
        previousUmask = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousUmask);
        AppDelegateTest::TearDown();
    }
    // Gives the permission bits including setuid, setgid and sticky. A path that cannot be read
    // gives -1, which equals no expected mode, so a missing file fails the comparison as well.
    static int modeOf(const QString &path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    }
    // Codex running the installed Stop hook once.
    int runHook(const CodexHooks &hooks) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the script at the test home, so its log ends up there and not in the home of
        // whoever runs the tests.
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("/bin/sh"), {hooks.scriptFile()});
        process.write(R"({"hook_event_name":"Stop","cwd":"/home/someone/secret-project"})");
        // Closes the script's input, as a script that reads to the end would otherwise wait for
        // more.
        process.closeWriteChannel();
        process.waitForFinished(30'000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    mode_t previousUmask = 0;
};

TEST_P(AppDelegateFileModes, TheUsersTextsAreOnlyReadableByTheirOwner) {
    const FileModeCase &c = GetParam();
    const CodexHooks hooks(home.path());
    ASSERT_TRUE(QDir().mkpath(hooks.codexFolder()));
    ASSERT_TRUE(hooks.install().has_value());
    // The hook creates the log itself when it is missing.
    ASSERT_TRUE(QFile::remove(hooks.eventsFile()));
    ASSERT_EQ(runHook(hooks), 0);
    // From here on the launch takes the hook as installed, which brings its log into what the
    // start looks after.
    hooksInstalled = true;
    const QString dataFolder = AppPaths::applicationSupport();
    const QString store = LarkspurPersistence::defaultFilePath();
    // SQLite's rollback journal lies beside the database under this name. It is in the list below,
    // so the test also expects it to be there after a launch.
    const QString journal = store + QStringLiteral("-journal");
    const QString settingsFolder = QFileInfo(settings.filePath()).absolutePath();
    // Created before any start could set it back.
    EXPECT_EQ(modeOf(hooks.eventsFile()), 0600) << std::oct << modeOf(hooks.eventsFile());

    launch();
    ASSERT_NE(delegate->store(), nullptr);
    if (c.loosenedByHand) {
        // The store is closed before the modes change, so the second start meets them the way a
        // new run would.
        delegate.reset();
        ASSERT_EQ(::chmod(QFile::encodeName(dataFolder).constData(), 0755), 0);
        for (const QString &path : {store, journal, hooks.eventsFile()}) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
        }
        // Each of these modes differs from the one expected below, so a path that the second start
        // does not set back shows up.
        ASSERT_EQ(::chmod(QFile::encodeName(settings.filePath()).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(settingsFolder).constData(), 0777), 0);
        // A new process reads its settings afresh.
        UserDefaults::resetStandard(settings.filePath());
        launch();
        ASSERT_NE(delegate->store(), nullptr);
    }

    // Without a loosening, each mode is the one the path was created with: the store and its
    // folder are set back only when they were there before the start, and the settings file was
    // written by the fixture before it.
    const std::pair<QString, int> expected[] = {
        {dataFolder, 0700},
        {store, 0600},
        {journal, 0600},
        {hooks.eventsFile(), 0600},
        {hooks.scriptFile(), 0755},
        {settings.filePath(), 0600},
        {settingsFolder, 0700},
    };
    // The hook's script is the one path in the list that others may read, with 0755; the rest are
    // closed to everyone but their owner. A failure prints the mode it found in octal.
    for (const auto &[path, mode] : expected) {
        EXPECT_EQ(modeOf(path), mode) << path.toStdString() << " is " << std::oct << modeOf(path);
    }
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, AppDelegateFileModes,
                         testing::Values(FileModeCase{"Created", false},
                                         FileModeCase{"LoosenedByHand", true}),
                         [](const testing::TestParamInfo<FileModeCase> &info) {
                             return std::string(info.param.name);
                         });

struct ArgumentCase {
    const char *name;
    QStringList arguments;
    // Set before the launch; with false the first-run window is due even without an argument.
    bool firstRunCompleted;
    // Which windows are visible once the delayed actions ran.
    bool inbox, agents, settings, firstRun, panel;
    // Compared with the end of the log only, so steps before it do not matter. An empty list
    // compares with an empty tail and therefore checks nothing.
    QStringList expectedLogTail;
};

void PrintTo(const ArgumentCase &c, std::ostream *out) {
    *out << c.name;
}

class AppDelegateArguments : public AppDelegateTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(AppDelegateArguments, EachArgumentHasItsEffect) {
    const ArgumentCase &c = GetParam();
    settings.defaults().setValue(QStringLiteral("Brisklet.firstRunCompleted"), c.firstRunCompleted);
    AppDelegate &app = launch(QStringList{QStringLiteral("pebblewright")} + c.arguments);
    // Drops the launch's own steps, so the tail is about what the arguments add.
    log.clear();
    // A controller may not exist yet when its window was never asked for, so these checks take a
    // null controller as not shown.
    const auto inboxShown = [&] {
        return app.inboxWindowController() && isShown(app.inboxWindowController()->window());
    };
    const auto agentsShown = [&] {
        return app.agentWindowController() && isShown(app.agentWindowController()->window());
    };
    const auto settingsShown = [&] {
        return app.settingsWindowController() && isShown(app.settingsWindowController()->window());
    };
    const auto firstRunShown = [&] {
        return app.firstRunWindowController() && isShown(app.firstRunWindowController()->window());
    };
    const auto panelShown = [&] { return isShown(app.capturePanelController()->window()); };
    const auto logTail = [&] { return log.mid(log.size() - c.expectedLogTail.size()); };
    // Every delayed launch action has run, and so has the one that the "-panel" action starts
    // when it runs: two rounds of the longest delay, each behind the timers due before it.
    const LaunchDelays &delays = services.delays;
    // The longest delay is taken from the values in use, so the waits below still fit when the
    // delays in SetUp() change.
    const auto longest =
        std::max({delays.firstRun, delays.settings, delays.clearDraft, delays.panel, delays.panelFocus});
    ASSERT_TRUE(waitPastTimersDueWithin(longest));
    ASSERT_TRUE(waitPastTimersDueWithin(longest));
    EXPECT_EQ(inboxShown(), c.inbox);
    EXPECT_EQ(agentsShown(), c.agents);
    EXPECT_EQ(settingsShown(), c.settings);
    EXPECT_EQ(firstRunShown(), c.firstRun);
    EXPECT_EQ(panelShown(), c.panel);
    EXPECT_EQ(logTail(), c.expectedLogTail);
}

// After the arguments come the first-run flag and then the visible windows in the order inbox,
// agents, settings, first run, panel. "-agents" leaves the panel on show beside its window, while
// "-settings", "-inbox" and "-firstrun" leave it hidden.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AppDelegateArguments,
    testing::Values(
        ArgumentCase{"None", {}, true, false, false, false, false, true, {}},
        ArgumentCase{"FirstRunNotCompleted", {}, false, false, false, false, true, true, {"firstRun"}},
        ArgumentCase{
            "FirstRunForcedHidesOthers", {"-firstrun"}, true, false, false, false, true, false, {"firstRun"}},
        ArgumentCase{"Agents", {"-agents"}, true, false, true, false, false, true, {"agents"}},
        ArgumentCase{
            "SettingsHidesOthers", {"-settings"}, true, false, false, true, false, false, {"settings"}},
        ArgumentCase{"Inbox", {"-inbox"}, true, true, false, false, false, false, {"panel1.hide"}},
        ArgumentCase{"Panel",
                     {"-panel"},
                     true,
                     false,
                     false,
                     false,
                     false,
                     true,
                     {"panel1.show", "panel1.setFloating(1)"}},
        // The shortcut's form at a cold start: the panel as at every launch, nothing ordered
        // out, and the first run still comes.
        ArgumentCase{
            "ShowPanelAtAColdStart", {"--show-panel"}, false, false, false, false, true, true, {"firstRun"}}),
    [](const testing::TestParamInfo<ArgumentCase> &info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, ClearDraftArgumentEmptiesTheComposer) {
    AppDelegate *app = nullptr;
    // Longer than in SetUp(), so the text below is set before the timer clears it. With 5 ms the
    // clearing could run during launch() and the text would then stay.
    services.delays.clearDraft = 50ms;
    app = &launch({QStringLiteral("pebblewright"), QStringLiteral("-cleardraft")});
    app->store()->setDraftText(QStringLiteral("left over"));
    EXPECT_TRUE(waitUntil([&] { return app->store()->draftText().isEmpty(); }));
}

struct RemoteCase {
    const char *name;
    std::optional<QString> storedId;
    std::optional<QString> storedCode;
    bool keepsId;
    bool keepsCode;
};

void PrintTo(const RemoteCase &c, std::ostream *out) {
    *out << c.name;
}

class AppDelegateRemote : public AppDelegateTest, public testing::WithParamInterface<RemoteCase> {};

// Starts the remote service with what an earlier run may have stored and checks which values are
// kept and which are made anew. Besides the settings it checks what the server was built with,
// since both have to be the same.
TEST_P(AppDelegateRemote, ExecutorIdAndPairingCodeRules) {
    const RemoteCase &c = GetParam();
    if (c.storedId) {
        settings.defaults().setValue(QStringLiteral("Brisklet.remoteExecutorID"), *c.storedId);
    }
    if (c.storedCode) {
        settings.defaults().setValue(QStringLiteral("Brisklet.remotePairingCode"), *c.storedCode);
    }
    AppDelegate &app = launch();
    app.startRemoteContinuation();
    ASSERT_NE(app.remoteService(), nullptr);
    const QString id =
        settings.defaults().string(QStringLiteral("Brisklet.remoteExecutorID")).value_or(QString());
    const QString code =
        settings.defaults().string(QStringLiteral("Brisklet.remotePairingCode")).value_or(QString());
    EXPECT_TRUE(Uuid::parse(id).has_value());
    // The plain form of a UUID, 32 hex digits and 4 hyphens, without braces.
    EXPECT_EQ(id.size(), 36);
    if (c.keepsId) {
        EXPECT_EQ(id, *c.storedId);
    } else {
        // With nothing stored the comparison is with an empty string, so some id must have been
        // written.
        EXPECT_NE(id, c.storedId.value_or(QString()));
    }
    if (c.keepsCode) {
        EXPECT_EQ(code, *c.storedCode);
    } else {
        // A new code has six digits, leading zeros included, while a stored one is only asked for
        // its length.
        EXPECT_EQ(code.size(), 6);
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](QChar ch) { return ch.isDigit(); }))
            << code.toStdString();
    }
    EXPECT_EQ(remoteArguments.value(0), Uuid::format(*Uuid::parse(id)));
    EXPECT_EQ(remoteArguments.value(1), code);
    EXPECT_TRUE(remoteArguments.value(2).endsWith(QStringLiteral("/BriskletRemote/executor-ledger.json")));

    // A second start while one is held changes and generates nothing.
    log.clear();
    app.startRemoteContinuation();
    ASSERT_TRUE(processPostedEvents());
    EXPECT_TRUE(log.isEmpty());
}

// A stored code is kept when it has six characters, digits or not, so "ab12cd" stays. The emoji
// case shows how they are counted: "12345👍" is 7 UTF-16 units long but 6 characters, and it is
// kept. An id that is no UUID is replaced without touching the code stored beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDelegateRemote,
    testing::Values(
        RemoteCase{"NothingStored", std::nullopt, std::nullopt, false, false},
        RemoteCase{"ValidKept", QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"),
                   QStringLiteral("042917"), true, true},
        RemoteCase{"NotAUuid", QStringLiteral("not-a-uuid"), QStringLiteral("ab12cd"), false, true},
        RemoteCase{"FiveCharacters", std::nullopt, QStringLiteral("12345"), false, false},
        RemoteCase{"SevenCharacters", std::nullopt, QStringLiteral("1234567"), false, false},
        RemoteCase{"SixCharactersWithAnEmoji", std::nullopt, QStringLiteral("12345👍"), false, true}),
    [](const testing::TestParamInfo<RemoteCase> &info) { return std::string(info.param.name); });

TEST(AppDelegatePairingCode, SixDigitsWithLeadingZeros) {
    EXPECT_EQ(AppDelegate::pairingCode(0), QStringLiteral("000000"));
    // 42 is filled up to six places. A shorter code would be thrown away at the next start, which
    // keeps only those of six characters.
    EXPECT_EQ(AppDelegate::pairingCode(42), QStringLiteral("000042"));
    EXPECT_EQ(AppDelegate::pairingCode(999999), QStringLiteral("999999"));
}

TEST_F(AppDelegateTest, RemoteSwitchStopsAndForgetsThenStartsAgainWithTheStoredValues) {
    AppDelegate &app = launch();
    app.toggleRemoteContinuation();
    ASSERT_NE(app.remoteService(), nullptr);
    EXPECT_EQ(app.statusMenuState().pairingCode, remoteArguments.value(1));
    // A copy, because the next server that is made overwrites remoteArguments.
    const QStringList first = remoteArguments;

    app.toggleRemoteContinuation();
    EXPECT_EQ(app.remoteService(), nullptr);
    // value_or(true) makes a missing key fail too: the switch has to be stored as off and not
    // merely removed.
    EXPECT_FALSE(
        settings.defaults().boolean(QStringLiteral("Brisklet.remoteContinuationEnabled")).value_or(true));
    EXPECT_TRUE(log.contains(QStringLiteral("remote.stop")));

    app.toggleRemoteContinuation();
    // The same id, code and ledger path as the first time, so switching off does not delete the
    // stored values and a paired device can go on with its code.
    EXPECT_EQ(remoteArguments, first);
}

TEST_F(AppDelegateTest, ARemoteServerThatCannotStartTurnsTheSwitchOffAndSaysWhy) {
    struct Case {
        const char *name;
        std::optional<QString> createError;
        std::optional<QString> startError;
    };
    // The server can fail at two points, when it is made and when it is started. Both have to end
    // the same way: no service, the switch stored as off, and one notice that carries the reason.
    const Case cases[] = {
        {"ListenerRefused", std::nullopt, QStringLiteral("The address is not available")},
        {"LedgerUnreadable", QStringLiteral("The executor ledger could not be read."), std::nullopt},
    };
    AppDelegate &app = launch();
    for (const Case &c : cases) {
        // The factory reads these fields each time a server is made, so one launch serves both
        // cases.
        remoteCreateError = c.createError;
        remoteStartError = c.startError;
        notifier.posted.clear();
        app.toggleRemoteContinuation();
        EXPECT_EQ(app.remoteService(), nullptr) << c.name;
        EXPECT_FALSE(
            settings.defaults().boolean(QStringLiteral("Brisklet.remoteContinuationEnabled")).value_or(true))
            << c.name;
        EXPECT_FALSE(app.statusMenuState().remoteContinuationEnabled) << c.name;
        ASSERT_EQ(notifier.posted.size(), 1) << c.name;
        EXPECT_EQ(notifier.posted.first().title,
                  QStringLiteral("Remote sessions could not start and were switched off."));
        // Takes whichever of the two errors the case has set.
        EXPECT_EQ(notifier.posted.first().body, c.createError.value_or(c.startError.value_or(QString())));
    }
    // Switched on again once the cause is gone, it starts.
    remoteCreateError.reset();
    remoteStartError.reset();
    app.toggleRemoteContinuation();
    ASSERT_NE(app.remoteService(), nullptr);
    EXPECT_TRUE(app.remoteService()->isRunning());
}

TEST_F(AppDelegateTest, TheRunningServerFollowsTheStoredSwitchAndCodeAtOnce) {
    AppDelegate &app = launch();
    UserDefaults &defaults = settings.defaults();
    const QString enabledKey = QStringLiteral("Brisklet.remoteContinuationEnabled");
    const QString codeKey = QStringLiteral("Brisklet.remotePairingCode");
    // The settings page's switch only writes the key.
    defaults.setValue(enabledKey, true);
    // Nothing is processed between the write and this check, so the delegate has to act within
    // setValue().
    ASSERT_NE(app.remoteService(), nullptr);
    EXPECT_TRUE(app.remoteService()->isRunning());
    const QString first = app.remoteService()->pairingCode();
    // With no code stored, the start made one and wrote it back. That write changes a key the
    // delegate follows, and the server must come through it with the same code.
    EXPECT_EQ(defaults.string(codeKey), first);

    // A regenerated code: the old server stops and a new one answers to the new code only.
    log.clear();
    defaults.setValue(codeKey, QStringLiteral("000042"));
    ASSERT_NE(app.remoteService(), nullptr);
    EXPECT_EQ(app.remoteService()->pairingCode(), QStringLiteral("000042"));
    EXPECT_EQ(app.statusMenuState().pairingCode, QStringLiteral("000042"));
    // The old server stops before the new one is made, so at no time do two of them run side by
    // side.
    EXPECT_EQ(log, (QStringList{QStringLiteral("remote.stop"), QStringLiteral("remote"),
                                QStringLiteral("remote.start")}));

    // Writing the code it already has changes nothing.
    log.clear();
    defaults.setValue(codeKey, QStringLiteral("000042"));
    EXPECT_TRUE(log.isEmpty());

    defaults.setValue(enabledKey, false);
    EXPECT_EQ(app.remoteService(), nullptr);
    EXPECT_EQ(log, QStringList{QStringLiteral("remote.stop")});
    // The menu gets no code at all while the service is off, though the code itself remains in the
    // settings.
    EXPECT_FALSE(app.statusMenuState().pairingCode.has_value());

    // Switched off, a new code starts nothing.
    log.clear();
    defaults.setValue(codeKey, QStringLiteral("111111"));
    EXPECT_EQ(app.remoteService(), nullptr);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppDelegateTest, SettingsPageArgumentsChooseTheSectionAlsoWhenHandedOver) {
    AppDelegate &app =
        launch({QStringLiteral("pebblewright"), QStringLiteral("-settingsPage"), QStringLiteral("lab")});
    app.capturePanelController()->hide();
    // Handed over before the window exists: its first opening uses them.
    const QStringList handed{QStringLiteral("pebblewright"), QStringLiteral("-settingsPage"),
                             QStringLiteral("sync"), QStringLiteral("-settings")};
    app.handleHandedArguments(handed);
    EXPECT_TRUE(isShown(app.settingsWindowController()->window()));
    // The window is built with the handed arguments and not with those of the launch, which named
    // "lab". "-settingsPage" only names the section; it is "-settings" that opens the window.
    EXPECT_EQ(settingsArguments, handed);
}

TEST_F(AppDelegateTest, HotKeyShowsThePanelAndAFailedRegistrationShowsInTheToolTip) {
    AppDelegate &app = launch();
    ASSERT_NE(hotKey, nullptr);
    // Hidden and with an empty log, so the entry waited for below can come only from the key.
    app.capturePanelController()->hide();
    log.clear();
    hotKey->press();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("panel1.show")); }));

    delegate.reset();
    // Set after the first delegate is gone, with which its hot key went too; the second launch
    // then finds the key taken and goes on without it.
    hotKeyTaken = true;
    AppDelegate &failed = launch();
    EXPECT_TRUE(failed.hotKeyRegistrationFailed());
    EXPECT_EQ(failed.statusItem()->toolTip(),
              QStringLiteral("Brisklet (global shortcut registration failed)"));
}

TEST_F(AppDelegateTest, LanguageSwitchFlushesClearsAndRebuildsTheWindows) {
    AppDelegate &app = launch();
    InboxWindowController *oldInbox = app.inboxWindowController();
    // A notification and an unsaved draft are in place, so the switch has something to clear and
    // something to write.
    app.store()->setNotification(WrenNotification::make(WrenNotificationKind::success, QStringLiteral("x")));
    app.store()->setDraftText(QStringLiteral("draft before switch"));
    log.clear();

    app.changeLanguage(QStringLiteral("en")); // the language in use: nothing happens
    ASSERT_TRUE(processPostedEvents());
    EXPECT_TRUE(log.isEmpty());

    app.changeLanguage(QStringLiteral("zh-Hans"));
    EXPECT_EQ(L10n::language(), AppLanguage::mandarin);
    // The old panel is hidden before the new inbox and panel are built, and the new panel is shown
    // last, so the two panels are never on show together.
    EXPECT_EQ(log, (QStringList{QStringLiteral("panel1.hide"), QStringLiteral("inbox"),
                                QStringLiteral("panel2"), QStringLiteral("panel2.show")}));
    EXPECT_FALSE(app.store()->notification().has_value());
    EXPECT_TRUE(app.store()->activeDraftID().has_value()); // written, not waiting for the debounce
    EXPECT_NE(app.inboxWindowController(), oldInbox);

    log.clear();
    // A language the application does not have is ignored, so no window is rebuilt for it.
    app.changeLanguage(QStringLiteral("fr"));
    ASSERT_TRUE(processPostedEvents());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppDelegateTest, PanelFloatsOnlyAboveHostApplications) {
    launch();
    ASSERT_NE(front, nullptr);
    log.clear();
    front->activate({QStringLiteral("org.gnome.Nautilus"), false});
    front->activate({std::nullopt, true}); // our own window: the last outside application still counts
    front->activate({QStringLiteral("kitty"), false});
    // The delegate sets the state anew at each activation, even when it stays the same. That is
    // why the application's own window gives a second 0, carried over from the file manager before
    // it.
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("panel1.setFloating(0)"), QStringLiteral("panel1.setFloating(0)"),
                           QStringLiteral("panel1.setFloating(1)")}));
}

TEST_F(AppDelegateTest, HookSignalStartsAndStopsTheMonitor) {
    QDir().mkpath(home.filePath(QStringLiteral(".brisklet")));
    // Opening a temporary QFile creates the file, and it is closed again at the end of the
    // statement. The monitor has an empty file to watch as soon as it starts.
    QFile(services.hookEventsFile).open(QIODevice::WriteOnly);
    AppDelegate &app = launch();
    EXPECT_FALSE(app.hookEventMonitor().isWatching());
    // Changed before the signal is posted, because the signal carries no state and the delegate
    // has to ask hooksInstalled again.
    hooksInstalled = true;
    HooksChangedNotifier::instance().post();
    ASSERT_TRUE(waitUntil([&] { return app.hookEventMonitor().isWatching(); }));
    hooksInstalled = false;
    HooksChangedNotifier::instance().post();
    EXPECT_TRUE(waitUntil([&] { return !app.hookEventMonitor().isWatching(); }));
}

TEST_F(AppDelegateTest, HandedOverArgumentsRunAtOnceAndABareStartReopens) {
    AppDelegate &app = launch();
    app.capturePanelController()->hide();
    app.handleHandedArguments({QStringLiteral("pebblewright"), QStringLiteral("-settings")});
    EXPECT_TRUE(isShown(app.settingsWindowController()->window()));
    app.settingsWindowController()->window()->close();

    // Only the program's name, as a second start without arguments hands it over. With the
    // settings window closed and the panel hidden, the inbox is what opens.
    app.handleHandedArguments({QStringLiteral("pebblewright")});
    EXPECT_TRUE(isShown(app.inboxWindowController()->window()));
}

TEST_F(AppDelegateTest, ShowPanelHandedOverShowsThePanelTheNormalWay) {
    settings.defaults().setValue(QStringLiteral("Brisklet.firstRunCompleted"), false);
    AppDelegate &app = launch();
    // The first-run window has to exist first, as the end of this test checks that it stays open.
    ASSERT_TRUE(waitUntil([&] { return app.firstRunWindowController() != nullptr; }));
    app.capturePanelController()->hide();
    log.clear();

    app.handleHandedArguments({QStringLiteral("pebblewright"), QStringLiteral("--show-panel")});
    // One entry and nothing more, already there when the call returns. The "-panel" argument would
    // come after a delay and add "panel1.setFloating(1)".
    EXPECT_EQ(log, QStringList{QStringLiteral("panel1.show")});
    EXPECT_TRUE(isShown(app.capturePanelController()->window()));
    EXPECT_FALSE(isShown(app.inboxWindowController()->window())); // not taken for a bare reopen
    // Nothing of the automation behaviour follows: the other windows stay.
    const LaunchDelays &delays = services.delays;
    // Long enough for both delays of the "-panel" action one after the other, so a mistaken start
    // of that action would show in the log.
    ASSERT_TRUE(waitPastTimersDueWithin(delays.panel + delays.panelFocus));
    EXPECT_TRUE(isShown(app.firstRunWindowController()->window()));
    EXPECT_EQ(log, QStringList{QStringLiteral("panel1.show")});
}

// Writes a separator as "---", so the order and grouping of two menus can be compared as plain
// lists.
QStringList menuTexts(const QMenu *menu) {
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return texts;
}

// With no tray to show the status item, the inbox's "more" menu (wide and narrow) offers the
// status menu's commands, built by the tray's own code; its Quit ends the run with the draft
// typed in the inbox written. When a tray host turns up, the inbox's menu is its own again, and
// when it goes away the commands come back.
TEST_F(AppDelegateTest, WithoutATrayTheInboxMenuHoldsTheStatusMenuAndItsQuitWritesTheDraft) {
    bool trayAvailable = false;
    services.systemTrayAvailable = [&trayAvailable] { return trayAvailable; };
    // Looked for again often, so a tray host turning up is noticed well within the default 3 s.
    services.trayCheckInterval = std::chrono::milliseconds(50);
    // The real view is needed here for its menu and its composer. Its services only give empty or
    // fixed answers, so no program is started.
    services.makeInboxView = [](LarkspurStore &store, InboxPresentation &presentation) -> QWidget * {
        InboxServices inbox;
        inbox.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> { co_return std::nullopt; };
        inbox.copyAndOpenCodex = [](QString) -> QCoro::Task<WrenNotification> {
            co_return WrenNotification::make(WrenNotificationKind::success, QStringLiteral("x"));
        };
        inbox.openCodexApp = [] {};
        return new InboxView(store, presentation, inbox);
    };
    // As main() wires it: quitting ends the event loop, and the termination sequence follows.
    services.quitApplication = [this] {
        log.append(QStringLiteral("quit"));
        delegate->applicationWillTerminate();
    };
    testing::internal::CaptureStderr();
    AppDelegate &app = launch();
    // Ends the capture right after the launch, so messages of the later steps and of failing
    // checks are printed as usual.
    const QString told = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(told.contains(QStringLiteral("no system tray"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Ctrl+Alt+Space"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("--show-panel"))) << told.toStdString();

    app.showInbox();
    auto *view = qobject_cast<InboxView *>(app.inboxWindowController()->window()->rootView());
    ASSERT_NE(view, nullptr);
    // Fills the menu now, so its entries can be read without opening it.
    app.statusItem()->rebuildMenu();
    const QStringList statusMenu = menuTexts(app.statusItem()->menu());
    ASSERT_TRUE(statusMenu.contains(QStringLiteral("Quit Brisklet")));
    ASSERT_TRUE(statusMenu.contains(QStringLiteral("iCloud Sync")));
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        std::unique_ptr<QMenu> more(view->buildMoreMenu(narrow, nullptr));
        const QStringList texts = menuTexts(more.get());
        ASSERT_GT(texts.size(), statusMenu.size());
        // The status menu's entries have to be the end of the inbox's menu. With 12 entries there
        // and 8 here, the last 8 are compared from index 4 on, and the separator is expected at
        // index 3.
        EXPECT_EQ(texts.mid(texts.size() - statusMenu.size()), statusMenu);
        EXPECT_EQ(texts.at(texts.size() - statusMenu.size() - 1), QStringLiteral("---"));
    }

    QPlainTextEdit *composer = view->composerEditor();
    ASSERT_NE(composer, nullptr);
    // Sent as key events, so the text takes the same way as real typing and is still waiting for
    // its autosave when Quit is chosen.
    QTest::keyClicks(composer, QStringLiteral("typed in the inbox"));
    std::unique_ptr<QMenu> more(view->buildMoreMenu(false, nullptr));
    const QList<QAction *> actions = more->actions();
    const auto quit = std::find_if(actions.begin(), actions.end(), [](const QAction *action) {
        return action->text() == QStringLiteral("Quit Brisklet");
    });
    ASSERT_NE(quit, actions.end());
    log.clear();
    (*quit)->trigger();
    // Waited for, as the quit need not happen within the trigger itself. The callback above then
    // runs the termination, which is what writes the draft.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("quit")); }));
    const auto captures = app.store()->captures();
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures[0].text, QStringLiteral("typed in the inbox"));

    // The tray host comes and goes; each change is noticed well within the default 3 s, the
    // second one counted from the first's notice.
    const auto inboxOffersQuit = [&] {
        // Builds the menu anew for each look, since the entries are chosen when it is built.
        std::unique_ptr<QMenu> now(view->buildMoreMenu(false, nullptr));
        return menuTexts(now.get()).contains(QStringLiteral("Quit Brisklet"));
    };
    trayAvailable = true;
    ASSERT_TRUE(waitUntil([&] { return !inboxOffersQuit(); }, 2500));
    trayAvailable = false;
    EXPECT_TRUE(waitUntil(inboxOffersQuit, 2500));
}

// The keys the status menu shows work in every window of the application, wherever the focus is
// in it: Ctrl+, opens the settings and Ctrl+Q quits, once per press. So they do with the status
// menu in the tray and with it in the inbox's "more" menu, which then offers the same entries.
// The capture panel keeps to its own keys.
TEST_F(AppDelegateTest, TheKeysTheMenuShowsWorkInEveryWindow) {
    bool trayAvailable = true;
    services.systemTrayAvailable = [&trayAvailable] { return trayAvailable; };
    services.trayCheckInterval = std::chrono::milliseconds(50);
    services.makeInboxView = [](LarkspurStore &store, InboxPresentation &presentation) -> QWidget * {
        InboxServices inbox;
        inbox.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> { co_return std::nullopt; };
        inbox.copyAndOpenCodex = [](QString) -> QCoro::Task<WrenNotification> {
            co_return WrenNotification::make(WrenNotificationKind::success, QStringLiteral("x"));
        };
        inbox.openCodexApp = [] {};
        return new InboxView(store, presentation, inbox);
    };
    // The real browser with an empty list of agents, because its search field is one of the places
    // where the keys are pressed.
    services.makeAgentBrowserView = [] {
        return new AgentBrowserView(AgentService(), []() -> QCoro::Task<std::vector<AgentRecord>> {
            co_return std::vector<AgentRecord>{};
        });
    };
    // A text field serves as the whole settings view, so the keys are also tried where a field
    // might take them for input.
    services.makeSettingsView = [](const QStringList &) { return new QLineEdit; };
    AppDelegate &app = launch();
    app.store()->setDraftText(QStringLiteral("an idea"));
    ASSERT_TRUE(app.store()->saveCurrent().has_value());

    app.showInbox();
    AppWindow *inboxWindow = app.inboxWindowController()->window();
    auto *inbox = qobject_cast<InboxView *>(inboxWindow->rootView());
    ASSERT_NE(inbox, nullptr);
    app.inboxWindowController()->presentation().compose();
    app.showAgents();
    auto *agents = qobject_cast<AgentBrowserView *>(app.agentWindowController()->window()->rootView());
    ASSERT_NE(agents, nullptr);
    app.showSettings();
    AppWindow *settingsWindow = app.settingsWindowController()->window();
    app.showFirstRun();
    ASSERT_NE(app.firstRunWindowController(), nullptr);
    // A sheet over the inbox, as its remote status opens.
    QDialog sheet(inboxWindow);
    // While it is open, this sheet blocks input to the inbox window. It therefore stands last
    // among the places and is closed after each round, so that the next round can reach the inbox
    // again.
    sheet.setWindowModality(Qt::WindowModal);
    auto *sheetField = new QLineEdit(&sheet);
    (new QVBoxLayout(&sheet))->addWidget(sheetField);

    const struct {
        const char *name;
        QWidget *window;
        QWidget *focus;
    } places[] = {
        {"inbox list", inboxWindow, inbox->captureList()->listView()},
        {"inbox composer", inboxWindow, inbox->composerEditor()},
        {"inbox search field", inboxWindow, inbox->searchField()},
        {"agents search field", app.agentWindowController()->window(),
         agents->sessionColumn()->searchField()},
        {"settings field", settingsWindow, settingsWindow->rootView()},
        {"first run", app.firstRunWindowController()->window(), app.firstRunWindowController()->window()},
        {"sheet over the inbox", &sheet, sheetField},
    };
    // Counts over both rounds, because the log is not cleared between them.
    int quits = 0;
    const auto pressInEveryPlace = [&] {
        for (const auto &place : places) {
            SCOPED_TRACE(place.name);
            place.window->show();
            place.window->raise();
            place.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(place.window));
            place.focus->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(place.focus->hasFocus());

            QTest::keyClick(place.focus, Qt::Key_Q, Qt::ControlModifier);
            ++quits;
            // Waits until at least this many quits are logged, then runs what is still queued and
            // asks for the exact number. A key that is handled twice would be caught by the second
            // check.
            EXPECT_TRUE(waitUntil([&] { return log.count(QStringLiteral("quit")) >= quits; }));
            ASSERT_TRUE(processPostedEvents());
            EXPECT_EQ(log.count(QStringLiteral("quit")), quits);
            // The settings window is hidden first, so it is the key that brings it back. This
            // cannot be tried from the settings window itself, as hiding it would take the focus
            // away.
            if (place.window != settingsWindow) {
                settingsWindow->hide();
                QTest::keyClick(place.focus, Qt::Key_Comma, Qt::ControlModifier);
                EXPECT_TRUE(waitUntil([&] { return isShown(settingsWindow); }));
            }
        }
    };
    {
        SCOPED_TRACE("status menu in the tray");
        pressInEveryPlace();
        sheet.close();
    }

    QToolButton *more = nullptr;
    // More than one button may carry this name, so the one that is visible in the current layout
    // is taken.
    for (QToolButton *button : inbox->findChildren<QToolButton *>()) {
        if (button->accessibleName() == QStringLiteral("More") && button->isVisible()) {
            more = button;
        }
    }
    ASSERT_NE(more, nullptr);
    const auto moreOffers = [&](const QString &text, const QKeySequence &key) {
        // Sent by hand, so the menu gets its current entries without popping up and taking over
        // the input.
        Q_EMIT more->menu()->aboutToShow();
        const QList<QAction *> offered = more->menu()->actions();
        return std::any_of(offered.begin(), offered.end(), [&](const QAction *action) {
            return action->text() == text && action->shortcut() == key;
        });
    };
    testing::internal::CaptureStderr(); // told once that no tray shows the status item
    trayAvailable = false;
    const bool offered = waitUntil(
        [&] { return moreOffers(QStringLiteral("Quit Brisklet"), QKeySequence(QStringLiteral("Ctrl+Q"))); },
        2500);
    // Ends the capture before the result is asserted, so a failure does not leave the test with
    // its error output swallowed.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(offered);
    ASSERT_TRUE(moreOffers(QStringLiteral("Settings…"), QKeySequence(QStringLiteral("Ctrl+,"))));
    {
        SCOPED_TRACE("status menu in the inbox");
        pressInEveryPlace();
        sheet.close();
    }

    app.showCapturePanel();
    QWidget *panel = app.capturePanelController()->window();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(processPostedEvents());
    // The key was pressed in the active panel and the queue has been run, yet the count is the one
    // from before.
    EXPECT_EQ(log.count(QStringLiteral("quit")), quits);
}

TEST_F(AppDelegateTest, WithoutAPanelTheInboxOpensComposing) {
    // Without this factory the application has no capture panel at all, so the inbox has to take
    // its place at the start.
    services.makeCapturePanel = nullptr;
    AppDelegate &app = launch();
    ASSERT_NE(app.inboxWindowController(), nullptr);
    EXPECT_TRUE(isShown(app.inboxWindowController()->window()));
    // The presentation counts the requests to focus the composer; one has been made.
    EXPECT_EQ(app.inboxWindowController()->presentation().focusGeneration(), 1);
}

} // namespace

namespace {

// Delivered before the call returns, so the event can live on the stack. What the delegate puts
// off to the next turn still needs the queue to run.
void sendToWindow(QWidget *window, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(window, &event);
}

TEST_F(AppDelegateTest, TitledWindowsDecideTheIconPolicyAndThePanelNeverDoes) {
    AppDelegate &app = launch();
    QWidget *panel = app.capturePanelController()->window();
    sendToWindow(panel, QEvent::WindowActivate);
    ASSERT_TRUE(processPostedEvents()); // the re-evaluation runs on the next turn
    EXPECT_EQ(app.activationPolicy(), AppDelegate::ActivationPolicy::accessory);

    app.showSettings();
    QWidget *settingsWindow = app.settingsWindowController()->window();
    // Every activation the platform queued for the show must have arrived, and every
    // re-evaluation scheduled for the next turn must have run: one still pending would run
    // after the hide below and find no window (the policy can already read regular while the
    // activation sent here has scheduled one more).
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    ASSERT_TRUE(processPostedEvents());
    sendToWindow(settingsWindow, QEvent::WindowActivate);
    ASSERT_TRUE(waitUntil([&] { return app.activationPolicy() == AppDelegate::ActivationPolicy::regular; }));
    ASSERT_TRUE(processPostedEvents());

    // Ordered out alone changes nothing until one of the four window changes arrives.
    settingsWindow->hide();
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(app.activationPolicy(), AppDelegate::ActivationPolicy::regular);
    // Activating the panel only starts the re-evaluation. With the settings window hidden no
    // titled window is found, and the policy falls back.
    sendToWindow(panel, QEvent::WindowActivate);
    EXPECT_TRUE(
        waitUntil([&] { return app.activationPolicy() == AppDelegate::ActivationPolicy::accessory; }));
}

TEST_F(AppDelegateTest, ReopenRestoresAMinimisedWindowBeforeOpeningTheInbox) {
    AppDelegate &app = launch();
    app.showSettings();
    QWidget *settingsWindow = app.settingsWindowController()->window();
    settingsWindow->showMinimized();
    ASSERT_TRUE(settingsWindow->isMinimized());
    // The minimised window is brought back and the inbox stays closed. Only with nothing left to
    // restore, as after the hide below, does the same call open the inbox.
    EXPECT_TRUE(app.applicationShouldHandleReopen(false));
    EXPECT_FALSE(settingsWindow->isMinimized());
    EXPECT_FALSE(isShown(app.inboxWindowController()->window()));

    settingsWindow->hide();
    EXPECT_TRUE(app.applicationShouldHandleReopen(false));
    EXPECT_TRUE(isShown(app.inboxWindowController()->window()));
}

TEST_F(AppDelegateTest, TheFirstRunWindowOpensClearOfThePanelsButtons) {
    settings.defaults().setValue(QStringLiteral("Brisklet.firstRunCompleted"), false);
    FakePanel *panel = nullptr;
    // Replaces the usual factory to keep a pointer to the panel and to say where its buttons are
    // before it is shown.
    services.makeCapturePanel = [&](LarkspurStore &, std::function<void()>) {
        auto made = std::make_unique<FakePanel>(log, 1);
        // Where the centred first-run window would cover them.
        made->actions = QRect(720, 300, 70, 40);
        panel = made.get();
        return made;
    };
    AppDelegate &app = launch();
    ASSERT_TRUE(waitUntil([&] { return app.firstRunWindowController() != nullptr; }));
    QWidget *firstRun = app.firstRunWindowController()->window();
    ASSERT_TRUE(isShown(firstRun));
    ASSERT_TRUE(processPostedEvents());
    EXPECT_FALSE(firstRun->frameGeometry().intersects(panel->actions));
    // Making room for the buttons must not push the window over the edge of the screen.
    EXPECT_TRUE(firstRun->screen()->availableGeometry().contains(firstRun->frameGeometry()));
}

TEST_F(AppDelegateTest, FinishingTheFirstRunReleasesItsController) {
    settings.defaults().setValue(QStringLiteral("Brisklet.firstRunCompleted"), false);
    std::function<void()> finish;
    services.makeFirstRun = [&](std::function<void()> onFinish) {
        // The callback is copied before the next line moves it into the controller; the other way
        // round, finish would be left without a function to call.
        finish = onFinish;
        return std::make_unique<FirstRunWindowController>(std::move(onFinish));
    };
    AppDelegate &app = launch();
    ASSERT_TRUE(waitUntil([&] { return app.firstRunWindowController() != nullptr; }));
    QPointer<FirstRunWindowController> controller(app.firstRunWindowController());
    finish();
    // The delegate lets go of the controller during the call, while the object itself may be
    // destroyed later. The QPointer taken before watches for that.
    EXPECT_EQ(app.firstRunWindowController(), nullptr);
    EXPECT_TRUE(waitUntil([&] {
        // Deferred deletions are sent explicitly, because ordinary event processing does not carry
        // them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return controller.isNull();
    }));
    // A later request builds a new one.
    app.showFirstRun();
    EXPECT_NE(app.firstRunWindowController(), nullptr);
}

} // namespace
