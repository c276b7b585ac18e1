/*
 * Drives the integrations page inside a SettingsView on a temporary home, with the bridge's port
 * and state file arranged by each test that needs them. openIntegrations builds the window, which
 * checks the port as it opens; the tests then click the page's buttons and compare its labels with
 * the files in the home folder and with the signals of the process-wide HooksChangedNotifier. A
 * held port, a state file or an environment variable therefore has to be in place before the page
 * is opened. One test follows an installed hook the whole way, from its shell command through the
 * application delegate to a desktop notification.
 */
#include "settings_fixture.h"

#include "hooks/codex_hooks.h"
#include "hooks/hooks_changed_notifier.h"
#include "l10n/l10n.h"
#include "platform/freedesktop_notifier.h"
#include "settings/integrations_settings_page.h"
#include "shell/app_delegate.h"
#include "shell/hook_event_monitor.h"
#include "support/fake_notification_server.h"
#include "support/no_file_growth.h"
#include "support/run_task.h"
#include "support/scoped_environment.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class IntegrationsPageTest : public SettingsFixture {
protected:
    // Replaces the fixture's view, so a page pointer from an earlier call is dead afterwards. The
    // given port overrides the fixture's 9. The result is null when the view shows a page of
    // another type, which callers can assert on.
    IntegrationsSettingsPage *openIntegrations(quint16 port) {
        SettingsServices wired = services({"pebblewright", "-settingsPage", "integrations"});
        wired.bridgePort = port;
        view = std::make_unique<SettingsView>(wired);
        view->show();
        return page<IntegrationsSettingsPage>();
    }

    // A loopback port nobody holds right now.
    static quint16 freePort() {
        // Port 0 lets the system pick a free port. The probe closes it on return, so the number is
        // not reserved and is meant to be used right away.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // An undefined port leaves the key out of the file, while a value of another type is written
    // as it is, which lets a case store the port as a string. The token is just the letter k
    // repeated tokenLength times.
    void writeBridgeState(int tokenLength, const QJsonValue &port) {
        QDir().mkpath(home.filePath(QStringLiteral(".brisklet")));
        QFile file(home.filePath(QStringLiteral(".brisklet/zorn-bridge.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QJsonObject state{{"token", QString(tokenLength, u'k')}};
        if (!port.isUndefined()) {
            state.insert(QStringLiteral("port"), port);
        }
        file.write(QJsonDocument(state).toJson());
    }

    // The Stop hook's command as Codex would find it in its hooks file.
    QString stopCommand() const {
        // Follows hooks, Stop, first entry, hooks, first entry, command through the JSON. A
        // missing file, unreadable JSON or an empty Stop list gives an empty string, which the
        // tests read as "no hook installed".
        QFile file(CodexHooks(home.path()).hooksFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QJsonArray stop =
            QJsonDocument::fromJson(file.readAll()).object()["hooks"].toObject()["Stop"].toArray();
        return stop.isEmpty() ? QString()
                              : stop[0].toObject()["hooks"].toArray()[0].toObject()["command"].toString();
    }
};

TEST_F(IntegrationsPageTest, BridgeStatesFollowTheChecks) {
    struct Case {
        const char *label;
        int tokenLength; // 0: no state file
        QJsonValue statePort;
        // Who holds the port while the page looks: nobody, a listening server, or a socket that is
        // bound but never listens. In the last state connections are refused although another bind
        // fails too.
        enum { nothing, listening, boundOnly } port;
        const char *status;
        bool badge;
        const char *bridgeCaption; // nullptr: hidden
    };
    // Undefined, unlike a JSON null, tells writeBridgeState to omit the port.
    const QJsonValue absent(QJsonValue::Undefined);
    // The expected states are 未安装 (not installed), 未连接 (not connected) and 已连接 (connected). A
    // token counts from 24 characters on: 24 is a configuration, 23 is not, and 30 does not help
    // when the port beside it is a string. The badge is expected only for the port that is held
    // without an answer, not for a listening bridge.
    const Case cases[] = {
        {"nothing installed", 0, absent, Case::nothing, "未安装", false,
         "安装 Zorn 桥后，iPhone 上的审批才能回到这里。"},
        {"configured but silent", 24, 47823, Case::nothing, "未连接", false,
         "桥已配置但没有响应，重启 Zorn 后再试。"},
        {"a 23-character token is no configuration", 23, absent, Case::nothing, "未安装", false,
         "安装 Zorn 桥后，iPhone 上的审批才能回到这里。"},
        {"a port of another type makes the file unreadable", 30, QStringLiteral("47823"), Case::nothing,
         "未安装", false, "安装 Zorn 桥后，iPhone 上的审批才能回到这里。"},
        {"bridge listening", 24, absent, Case::listening, "已连接", false, nullptr},
        {"port held without listening", 0, absent, Case::boundOnly, "未安装", true,
         "安装 Zorn 桥后，iPhone 上的审批才能回到这里。"},
    };
    // The table holds Chinese texts, so the language is fixed before a page is built.
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    for (const Case &test : cases) {
        // The cases share one home. Without this removal the last case would still find the
        // 24-character token written for the case before it and no longer count as not installed.
        QFile::remove(home.filePath(QStringLiteral(".brisklet/zorn-bridge.json")));
        if (test.tokenLength > 0) {
            writeBridgeState(test.tokenLength, test.statePort);
        }
        const quint16 port = freePort();
        QTcpServer listener;
        int held = -1;
        if (test.port == Case::listening) {
            ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, port));
        } else if (test.port == Case::boundOnly) {
            // A plain socket is used because QTcpServer cannot bind without listening as well. A
            // value of -1 in held means that there is nothing to close after the case.
            held = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        }
        IntegrationsSettingsPage *page = openIntegrations(port);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->bridgeStatus()->text(), QString::fromUtf8(test.status)) << test.label;
        // isVisible is true only if the parents are shown too, which is why openIntegrations shows
        // the view.
        EXPECT_EQ(page->portBadge()->isVisible(), test.badge) << test.label;
        EXPECT_EQ(page->portCaption()->isVisible(), test.badge) << test.label;
        EXPECT_EQ(page->bridgeCaption()->isVisible(), test.bridgeCaption != nullptr) << test.label;
        if (test.bridgeCaption) {
            EXPECT_EQ(page->bridgeCaption()->text(), QString::fromUtf8(test.bridgeCaption)) << test.label;
        }
        if (held >= 0) {
            ::close(held);
        }
    }
}

TEST_F(IntegrationsPageTest, APortWhoseLastConnectionLingersIsNotReportedAsTaken) {
    // The side that closes first keeps the connection in TIME_WAIT.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket *accepted = server.nextPendingConnection();
    // Stops listening but leaves the accepted connection open, so that afterwards only the ended
    // connection is tied to the port.
    server.close();
    // The server's side has to close first: if the client did, TIME_WAIT would stay with the
    // client's own port and the page would meet a port that is simply free.
    accepted->disconnectFromHost();
    // Both ends live on this thread, so the event loop has to run before either sees the other
    // close.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
    accepted->deleteLater();

    IntegrationsSettingsPage *page = openIntegrations(port);
    EXPECT_FALSE(page->portOccupied());
    EXPECT_FALSE(page->portBadge()->isVisible());

    // A real listener still counts as taken.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    // The listener came after the page was opened, so the click has to repeat the check. The
    // bridge counts as reachable although no state file exists: that answer depends on the
    // connection alone.
    page->checkAgainButton()->click();
    EXPECT_TRUE(page->portOccupied());
    EXPECT_TRUE(page->bridgeReachable());
}

TEST_F(IntegrationsPageTest, AgentGroupsShowDiscoveryRecordsAndScanOncePerShowing) {
    // Set before the page is opened, because showing it starts the scan. The record carries no
    // version, which is why its label is expected to show a dash.
    agents = {{"codex",
               "Codex",
               AgentRecord::Kind::cli,
               "/usr/bin/codex",
               std::nullopt,
               std::nullopt,
               {AgentRecord::Capability::chat}}};
    IntegrationsSettingsPage *page = openIntegrations(freePort());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isScanning(), 20000);
    EXPECT_EQ(scans.load(), 1);
    const auto versions = page->findChildren<QLabel *>(QStringLiteral("agentVersion"));
    // There is one such label in each of the two groups, found in creation order: index 0 belongs
    // to the codex record, index 1 to the group for which the scan returned nothing.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0]->text(), QStringLiteral("-"));
    EXPECT_TRUE(versions[0]->isVisible());
    EXPECT_FALSE(versions[1]->isVisible());
    const auto absent = page->findChildren<QLabel *>(QStringLiteral("agentAbsent"));
    EXPECT_FALSE(absent[0]->isVisible());
    EXPECT_TRUE(absent[1]->isVisible());
    // Checking the bridge again and installing the hook leave the agents alone, so the count stays
    // at 1.
    page->checkAgainButton()->click();
    page->installButton()->click();
    EXPECT_FALSE(page->isScanning());
    EXPECT_EQ(scans.load(), 1);
}

TEST_F(IntegrationsPageTest, InstallingTheHookTurnsStopEventsIntoNotificationsAndRemovingItEndsThem) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    }
    FakeNotificationServer notifications({QStringLiteral("body")});
    ASSERT_TRUE(notifications.isRegistered());
    FreedesktopNotifier notifier;

    // The application's shell as it starts: it watches for the hooks-changed signal.
    const CodexHooks hooks(home.path());
    ShellServices shell;
    shell.notifier = &notifier;
    // The closure keeps its own copy of hooks. It and the events file come from the same home as
    // the page's services, so the delegate and the page look at one installation.
    shell.hooksInstalled = [hooks] { return hooks.isInstalled(); };
    shell.hookEventsFile = hooks.eventsFile();
    shell.presentCriticalAlert = [](const QString &, const QString &, const QString &) {};
    shell.quitApplication = [] {};
    shell.showsStatusItem = false;
    AppDelegate application(shell, {QStringLiteral("pebblewright")});
    application.applicationDidFinishLaunching();
    // Nothing is installed at launch, so the later change to watching has to come from the
    // hooks-changed signal and not from the start.
    EXPECT_FALSE(application.hookEventMonitor().isWatching());

    // Codex is installed: its folder exists.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".codex"))));
    IntegrationsSettingsPage *page = openIntegrations(freePort());
    EXPECT_EQ(page->hooksStatus()->text(), L10n::text(QStringLiteral("未安装")));
    QSignalSpy posted(&HooksChangedNotifier::instance(), &HooksChangedNotifier::hooksChanged);
    page->installButton()->click();
    EXPECT_EQ(posted.size(), 1);
    EXPECT_TRUE(page->hooksInstalled());
    EXPECT_EQ(page->hooksStatus()->text(), L10n::text(QStringLiteral("已安装")));
    EXPECT_TRUE(page->removeButton()->isVisible());
    EXPECT_FALSE(page->installButton()->isVisible());
    EXPECT_TRUE(QFileInfo(hooks.scriptFile()).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(hooks.eventsFile()));
    // Retried instead of checked at once, since the monitor starts in answer to the signal and may
    // need the event loop for it.
    QTRY_VERIFY(application.hookEventMonitor().isWatching());

    // Codex ends a turn: it runs the command from its hooks file with the event on standard input.
    const QString command = stopCommand();
    ASSERT_FALSE(command.isEmpty());
    QProcess hook;
    // The hooks file holds one command line with its own quoting, not a program and a list of
    // arguments, so a shell has to take it apart.
    hook.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(hook.waitForStarted(10000));
    hook.write(R"({"hook_event_name":"Stop","cwd":"/work/demo"})");
    // Gives the script an end of file; one that reads its input to the end would otherwise run
    // into the timeout.
    hook.closeWriteChannel();
    ASSERT_TRUE(hook.waitForFinished(10000));
    // The event now travels through the events file to the delegate's monitor, then to the
    // notifier and over D-Bus, none of which finishes within a call made here.
    ASSERT_TRUE(waitUntil([&] { return notifications.received.size() == 1; }, 15000));
    EXPECT_EQ(notifications.received[0].summary, QStringLiteral("Brisklet"));
    // demo is the last part of the event's cwd, /work/demo.
    EXPECT_TRUE(notifications.received[0].body.endsWith(QStringLiteral("demo")));

    page->removeButton()->click();
    EXPECT_EQ(posted.size(), 2);
    EXPECT_FALSE(hooks.isInstalled());
    EXPECT_TRUE(stopCommand().isEmpty());
    EXPECT_TRUE(page->installButton()->isVisible());
    QTRY_VERIFY(!application.hookEventMonitor().isWatching());
}

TEST_F(IntegrationsPageTest, AFailedInstallSaysWhyAndAnInstallWithoutCodexsFolderMakesIt) {
    IntegrationsSettingsPage *page = openIntegrations(freePort());
    EXPECT_FALSE(page->hooksFailure()->isVisible());
    QSignalSpy posted(&HooksChangedNotifier::instance(), &HooksChangedNotifier::hooksChanged);
    struct Case {
        const char *name;
        // A file where this folder should be: the install fails.
        QString blocked;
        // The Chinese text is a key for L10n::text; the page shows its translation in the current
        // language.
        QString reason;
    };
    const Case cases[] = {
        {"the hook folder", QStringLiteral(".brisklet"),
         QStringLiteral("安装失败：无法创建 ~/.brisklet 文件夹。")},
        {"Codex's folder", QStringLiteral(".codex"),
         QStringLiteral("安装失败：无法创建 Codex 的文件夹，那里可能已有同名文件。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile blocker(home.filePath(c.blocked));
        // Opening for writing creates an empty file, and no folder can be made under a name that a
        // file already has.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        page->installButton()->click();
        EXPECT_FALSE(page->hooksInstalled());
        EXPECT_EQ(page->hooksStatus()->text(), L10n::text(QStringLiteral("未安装")));
        EXPECT_TRUE(page->hooksFailure()->isVisible());
        EXPECT_EQ(page->hooksFailure()->text(), L10n::text(c.reason));
        EXPECT_TRUE(page->hooksPath()->isVisible());
        // Removed again so that the next case, and the install after the loop, meet no obstacle
        // but their own.
        ASSERT_TRUE(blocker.remove());
    }
    // A failed install posts the signal as well: two blocked attempts give 2, and the success
    // below makes it 3.
    EXPECT_EQ(posted.size(), 2);

    // Nothing in the way and no Codex folder yet: the install makes it, private to the user.
    page->installButton()->click();
    EXPECT_TRUE(page->hooksInstalled());
    EXPECT_EQ(page->hooksStatus()->text(), L10n::text(QStringLiteral("已安装")));
    EXPECT_FALSE(page->hooksFailure()->isVisible());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(home.filePath(QStringLiteral(".codex"))).constData(), &status), 0);
    // The mask drops the file type bits, leaving the permissions to compare: 0700 gives the group
    // and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(posted.size(), 3);
}

TEST_F(IntegrationsPageTest, AFailedRemovalSaysWhyAndTheHookStaysInstalled) {
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".codex"))));
    IntegrationsSettingsPage *page = openIntegrations(freePort());
    page->installButton()->click();
    ASSERT_TRUE(page->hooksInstalled());
    // Reads the file anew at each call; a file that cannot be opened gives an empty array.
    const auto hooksFileBytes = [&] {
        QFile file(CodexHooks(home.path()).hooksFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray installed = hooksFileBytes();
    QSignalSpy posted(&HooksChangedNotifier::instance(), &HooksChangedNotifier::hooksChanged);
    {
        // The hooks file cannot be written, by root neither: no file may grow.
        NoFileGrowth full;
        // The limit ends with this scope, because the second removal below has to be able to
        // write.
        page->removeButton()->click();
    }
    EXPECT_EQ(posted.size(), 1);
    EXPECT_TRUE(page->hooksInstalled());
    // Byte for byte as before: a failed write must not leave a shortened hooks file behind, since
    // the hook still counts as installed.
    EXPECT_EQ(hooksFileBytes(), installed);
    EXPECT_EQ(page->hooksStatus()->text(), L10n::text(QStringLiteral("已安装")));
    EXPECT_TRUE(page->hooksFailure()->isVisible());
    EXPECT_EQ(page->hooksFailure()->text(), QStringLiteral("Could not remove: hooks.json can't be written."));
    EXPECT_TRUE(page->hooksPath()->isVisible());

    // Writable again: the removal takes, and the reason goes.
    page->removeButton()->click();
    EXPECT_EQ(posted.size(), 2);
    EXPECT_FALSE(page->hooksInstalled());
    EXPECT_TRUE(stopCommand().isEmpty());
    EXPECT_FALSE(page->hooksFailure()->isVisible());
}

TEST_F(IntegrationsPageTest, InstallsIntoCodexsOwnFolderAndShowsThatPath) {
    struct Case {
        const char *name;
        bool codexHomeSet;
    };
    for (const Case &c : {Case{"~/.codex", false}, Case{"CODEX_HOME", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir outside;
        const QString folder = c.codexHomeSet ? outside.filePath(QStringLiteral("codex"))
                                              : home.filePath(QStringLiteral(".codex"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Has to be in place before the page is built. The object is local to the loop, so the
        // setting ends with each pass.
        ScopedEnvironment codexHome("CODEX_HOME",
                                    c.codexHomeSet ? std::optional(folder.toUtf8()) : std::nullopt);

        IntegrationsSettingsPage *page = openIntegrations(freePort());
        page->installButton()->click();
        ASSERT_TRUE(page->hooksInstalled());
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/hooks.json")));
        EXPECT_TRUE(page->hooksPath()->isVisible());
        // A path inside the home folder is shown shortened with ~, one outside it in full.
        EXPECT_EQ(page->hooksPath()->text(), c.codexHomeSet ? folder + QStringLiteral("/hooks.json")
                                                            : QStringLiteral("~/.codex/hooks.json"));
        page->removeButton()->click();
        EXPECT_FALSE(page->hooksInstalled());
    }
}

} // namespace
