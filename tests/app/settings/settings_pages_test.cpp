/*
 * Opens the settings pages in a SettingsView on a temporary home, clicks their controls and checks
 * what reaches UserDefaults, the pasteboard, the opened links and the sync folder. The traffic
 * goes both ways, so several tests also write a key directly and expect the open page to follow.
 * The sync tests run a store and an IdeaSyncController inside a ShellIdeaSync, which shares
 * syncFolder and the defaults with the page; account and journal problems and the request to join
 * pass between them that way. The agents tests rely on scans running on the AgentWork pool and on
 * results coming back through the event loop.
 */
#include "settings_fixture.h"

#include "agents/agent_work.h"
#include "design/brisklet_style.h"
#include "design/button_padding_style.h"
#include "design/elided_label.h"
#include "l10n/l10n.h"
#include "platform/bundle_info.h"
#include "platform/cloud/folder_cloud_account.h"
#include "platform/pasteboard.h"
#include "remote/lan_remote_server.h"
#include "settings/agents_settings_page.h"
#include "settings/feedback_settings_page.h"
#include "settings/general_settings_page.h"
#include "settings/lab_settings_page.h"
#include "settings/panel_settings_page.h"
#include "settings/remote_settings_page.h"
#include "settings/settings_controls.h"
#include "settings/sync_settings_page.h"
#include "shell/shell_idea_sync.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "sync/idea_sync_controller.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>

namespace {

using SettingsPagesTest = SettingsFixture;

// Keeps what is written instead of touching the desktop's clipboard.
class RecordingPasteboard : public Pasteboard {
public:
    // Makes itself the process-wide pasteboard, and the destructor sets that back to null. An
    // instance has to live as long as a page may copy, and two must not overlap, since the first
    // to go would unset the other.
    RecordingPasteboard() { Pasteboard::setStandard(this); }
    ~RecordingPasteboard() override { Pasteboard::setStandard(nullptr); }
    std::optional<QList<PasteboardItem>> items() override { return QList<PasteboardItem>{}; }
    void clear() override { text.reset(); }
    bool writeString(const QString &value) override {
        text = value;
        return true;
    }
    bool writeItems(const QList<PasteboardItem> &) override { return true; }
    // Starts with some text, so a copy that wrote nothing cannot be mistaken for one that wrote an
    // empty string.
    std::optional<QString> text = QStringLiteral("earlier contents");
};

// The pages' plain buttons as the window lays them out, with the application's look: the
// standard space on either side of the text, in both languages.
TEST_F(SettingsPagesTest, PlainButtonsKeepTheStandardSpaceBesideTheirText) {
    // Applied before the views are built, so that their buttons are measured with this style.
    applyBriskletStyle(*qApp);
    const struct {
        const char *page;
        const char *button;
    } cases[] = {
        {"agents", "rescanButton"},
        {"updates", "checkButton"},
        {"feedback", "copyFeedbackButton"},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        // Set before open(), so the layout under test is made from the texts of this language and
        // not adapted from another.
        UserDefaults::standard().setValue(L10n::preferenceKey(), QString::fromLatin1(language));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.page);
            SettingsView &shown = open({"pebblewright", "-settingsPage", c.page});
            auto *button = shown.findChild<QPushButton *>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }));
            const int textWidth = button->fontMetrics().horizontalAdvance(shownText(button));
            // The space beyond the text has to cover one padding on the left and one on the right,
            // hence the factor 2. A wider button passes; one squeezed by the layout does not.
            EXPECT_GE(button->width() - textWidth, 2 * briskletButtonPadding)
                << shownText(button).toStdString();
        }
    }
}

TEST_F(SettingsPagesTest, GeneralPageWritesItsKeysAndFollowsWritesElsewhere) {
    open({"pebblewright", "-settingsPage", "general"});
    auto *general = page<GeneralSettingsPage>();
    ASSERT_NE(general, nullptr);
    // First launch: English, three columns, icon on.
    EXPECT_EQ(general->languagePicker()->value(), QStringLiteral("en"));
    EXPECT_EQ(general->layoutPicker()->value(), QStringLiteral("three"));
    EXPECT_TRUE(general->menuBarIconSwitch()->isChecked());

    UserDefaults &defaults = UserDefaults::standard();
    general->languagePicker()->segmentButton(QStringLiteral("zh-Hans"))->click();
    EXPECT_EQ(defaults.string(L10n::preferenceKey()), QStringLiteral("zh-Hans"));
    general->languagePicker()->segmentButton(QStringLiteral("en"))->click();
    EXPECT_EQ(defaults.string(L10n::preferenceKey()), QStringLiteral("en"));
    general->layoutPicker()->segmentButton(QStringLiteral("bottom"))->click();
    EXPECT_EQ(defaults.string(GeneralSettingsPage::layoutKey()), QStringLiteral("bottom"));
    general->menuBarIconSwitch()->click();
    EXPECT_EQ(defaults.boolean(GeneralSettingsPage::showMenuBarIconKey()), false);

    // The inbox's layout menu and the status menu write the same keys.
    defaults.setValue(GeneralSettingsPage::layoutKey(), QStringLiteral("sidebar"));
    EXPECT_EQ(general->layoutPicker()->value(), QStringLiteral("sidebar"));
    // A stored value that no segment stands for makes the picker fall back to its first-launch
    // value: an unknown layout shows three, and the language fr below shows en.
    defaults.setValue(GeneralSettingsPage::layoutKey(), QStringLiteral("unknown"));
    EXPECT_EQ(general->layoutPicker()->value(), QStringLiteral("three"));
    defaults.setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(general->languagePicker()->value(), QStringLiteral("zh-Hans"));
    defaults.setValue(L10n::preferenceKey(), QStringLiteral("fr"));
    EXPECT_EQ(general->languagePicker()->value(), QStringLiteral("en"));
    defaults.setValue(GeneralSettingsPage::showMenuBarIconKey(), true);
    EXPECT_TRUE(general->menuBarIconSwitch()->isChecked());
}

TEST_F(SettingsPagesTest, LabSwitchesStartOffAndEachWritesOnlyItsKey) {
    open({"pebblewright", "-settingsPage", "lab"});
    auto *lab = page<LabSettingsPage>();
    ASSERT_NE(lab, nullptr);
    UserDefaults &defaults = UserDefaults::standard();
    for (const char *rawKey : LabSettingsPage::keys) {
        const QString key = QString::fromLatin1(rawKey);
        EXPECT_FALSE(lab->labSwitch(key)->isChecked()) << rawKey;
        lab->labSwitch(key)->click();
        EXPECT_EQ(defaults.boolean(key), true) << rawKey;
        // Compares with true, so a key that was never written and one that holds false both pass.
        for (const char *otherKey : LabSettingsPage::keys) {
            if (QString::fromLatin1(otherKey) != key) {
                EXPECT_NE(defaults.boolean(QString::fromLatin1(otherKey)), true) << otherKey;
            }
        }
        lab->labSwitch(key)->click();
        EXPECT_EQ(defaults.boolean(key), false) << rawKey;
        defaults.setValue(key, true);
        EXPECT_TRUE(lab->labSwitch(key)->isChecked()) << rawKey;
        // Without this the key would stay true and the inner loop would fail for the next key.
        defaults.remove(key);
    }
}

TEST_F(SettingsPagesTest, PanelPageIsReadOnlyAndKeepsItsValuesInBothLanguages) {
    open({"pebblewright", "-settingsPage", "panel"});
    auto *panel = page<PanelSettingsPage>();
    ASSERT_NE(panel, nullptr);
    // Read-only is checked by type: there is no button of any kind below the page, so nothing to
    // click.
    EXPECT_TRUE(panel->findChildren<QAbstractButton *>().isEmpty());
    const QStringList english = labelTexts(panel);
    EXPECT_TRUE(english.contains(QStringLiteral("520 × 280")));
    EXPECT_TRUE(english.contains(QStringLiteral("Ctrl+Alt+Space")));
    EXPECT_TRUE(english.contains(QStringLiteral("On")));
    // Changed while the page is open, so the second list shows whether its labels are translated
    // in place. The size and the key names stay the same, and On becomes 开.
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    const QStringList chinese = labelTexts(panel);
    EXPECT_TRUE(chinese.contains(QStringLiteral("520 × 280")));
    EXPECT_TRUE(chinese.contains(QStringLiteral("Ctrl+Alt+Space")));
    EXPECT_TRUE(chinese.contains(QStringLiteral("开")));
}

TEST_F(SettingsPagesTest, RemotePageShowsThePhoneVersionTheServerLastSaw) {
    LANRemoteServer::setLastClientVersion(QStringLiteral("4.2"));
    // Takes the standard services without the fixture's replacements, so the version set above has
    // to reach the label through the wiring that SettingsServices itself provides.
    view = std::make_unique<SettingsView>(
        SettingsServices::standard({"pebblewright", "-settingsPage", "remote"}, syncFolder));
    view->show();
    auto *remote = page<RemoteSettingsPage>();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->deviceLabel()->text(), QStringLiteral("iPhone · 4.2"));
}

TEST_F(SettingsPagesTest, RemotePageStoresTheSwitchAndANewCodeAndShowsThePhone) {
    std::optional<QString> phone;
    SettingsServices wired = services({"pebblewright", "-settingsPage", "remote"});
    // Reads phone at the time of the call, so the assignment further down reaches the page the
    // next time it asks.
    wired.lastClientVersion = [&phone] { return phone; };
    view = std::make_unique<SettingsView>(wired);
    view->show();
    auto *remote = page<RemoteSettingsPage>();
    ASSERT_NE(remote, nullptr);
    UserDefaults &defaults = UserDefaults::standard();
    // Six dashes, one for each digit to come, while no code is stored.
    EXPECT_EQ(remote->codeLabel()->text(), QStringLiteral("------"));
    EXPECT_FALSE(remote->enabledSwitch()->isChecked());
    EXPECT_EQ(remote->deviceLabel()->text(), L10n::text(QStringLiteral("暂无设备")));

    remote->regenerateButton()->click();
    const QString code = remote->codeLabel()->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch())
        << code.toStdString();
    EXPECT_EQ(defaults.string(RemoteSettingsPage::pairingCodeKey()), code);
    // The file that holds the code is the owner's alone.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Masking leaves only the rights of the group and others. A file of mode 0600 gives nothing;
    // with 0644 ReadGroup and ReadOther would remain.
    EXPECT_EQ(QFile::permissions(defaults.fileName()) & others, QFile::Permissions());

    remote->enabledSwitch()->click();
    EXPECT_EQ(defaults.boolean(RemoteSettingsPage::enabledKey()), true);
    // The status menu's switch writes the same key.
    defaults.setValue(RemoteSettingsPage::enabledKey(), false);
    EXPECT_FALSE(remote->enabledSwitch()->isChecked());

    phone = QStringLiteral("2.1");
    // The page is not told about a new phone. Going to another section and back makes it ask
    // again, and the pointer is fetched anew because the page may be another object by then.
    view->sidebarButton(SettingsSection::general)->click();
    view->sidebarButton(SettingsSection::remote)->click();
    remote = page<RemoteSettingsPage>();
    EXPECT_EQ(remote->codeLabel()->text(), code);
    EXPECT_EQ(remote->deviceLabel()->text(), QStringLiteral("iPhone · 2.1"));
}

TEST_F(SettingsPagesTest, RemotePageShowsAStoredCodeOfAnyLengthUnchanged) {
    // Five digits, where a new code has six: a stored code must be neither padded nor replaced by
    // the dashes.
    UserDefaults::standard().setValue(RemoteSettingsPage::pairingCodeKey(), QStringLiteral("12345"));
    open({"pebblewright", "-settingsPage", "remote"});
    EXPECT_EQ(page<RemoteSettingsPage>()->codeLabel()->text(), QStringLiteral("12345"));
}

TEST_F(SettingsPagesTest, FeedbackComposesTheMailAndCopiesIt) {
    RecordingPasteboard pasteboard;
    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("en"));
    open({"pebblewright", "-settingsPage", "feedback"});
    auto *feedback = page<FeedbackSettingsPage>();
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->attachSwitch()->isChecked());
    EXPECT_FALSE(feedback->sendButton()->isEnabled());
    EXPECT_TRUE(feedback->placeholder()->isVisible());
    EXPECT_FALSE(feedback->sentLabel()->isVisible());

    // Empty text: copying still works and carries the label and the diagnostics.
    feedback->copyButton()->click();
    const QString diagnostics =
        "\n\n---\nBrisklet " + SettingsView::versionText() + " · " + FeedbackSettingsPage::systemVersion();
    // The payload is the label of the kind, a blank line and the text, followed by the diagnostics
    // while the attach switch is on. With an empty text the two line breaks after Problem meet the
    // two that open the diagnostics.
    EXPECT_EQ(pasteboard.text, "Problem\n\n" + diagnostics);
    EXPECT_TRUE(feedback->sentLabel()->isVisible());

    // White space counts as content for the placeholder, which hides, but not as a message, so
    // sending stays off.
    feedback->editor()->setPlainText(QStringLiteral(" \n "));
    EXPECT_FALSE(feedback->placeholder()->isVisible());
    EXPECT_FALSE(feedback->sendButton()->isEnabled());

    // Holds characters that have a meaning in a link (&, =, ?, #), a space, a line break and a
    // letter outside ASCII. The link has to carry & as %26, the line break as %0A and ü as its two
    // UTF-8 bytes, %C3%BC.
    const QString text = QStringLiteral("a & b = c? #1 ü\nline");
    feedback->editor()->setPlainText(text);
    // Segment 1 is the second kind, Suggestion. The switch below takes the diagnostics out, so the
    // payload ends with the text itself.
    feedback->kindPicker()->segmentButton(QStringLiteral("1"))->click();
    feedback->attachSwitch()->click();
    EXPECT_EQ(UserDefaults::standard().boolean(FeedbackSettingsPage::attachLogsKey()), false);
    ASSERT_TRUE(feedback->sendButton()->isEnabled());
    // Sending also puts the payload on the pasteboard. The link goes to the fixture's openUrl,
    // which records it, so no mail program starts.
    feedback->sendButton()->click();
    EXPECT_EQ(pasteboard.text, "Suggestion\n\n" + text);
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].toString(QUrl::FullyEncoded),
              "mailto:" + BundleInfo::feedbackAddress() +
                  "?subject=Brisklet%20Feedback&body=Suggestion%0A%0Aa%20%26%20b%20%3D%20c%3F%20%231%20%C3%"
                  "BC%0Aline");
    // The body arrives whole: reading the link back gives the payload.
    const QString query = openedUrls[0].query(QUrl::FullyEncoded);
    // Takes what follows the first "body=". That is the whole body, because an & or = inside the
    // text is escaped and cannot end it early.
    EXPECT_EQ(QUrl::fromPercentEncoding(query.section(QStringLiteral("body="), 1).toUtf8()),
              "Suggestion\n\n" + text);

    UserDefaults::standard().setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    EXPECT_TRUE(feedback->currentPayload().startsWith(QStringLiteral("建议\n\n")));
}

TEST_F(SettingsPagesTest, SyncPageSumsTheStoreFilesAndPicksTheFolder) {
    SettingsServices wired = services({"pebblewright", "-settingsPage", "sync"});
    QDir().mkpath(home.filePath(QStringLiteral("data")));
    wired.storeFile = home.filePath(QStringLiteral("data/Pebblewright.store"));
    // The store's main file, -wal and -shm count towards the size: 4000 + 2500 + 500 = 7000. The
    // 9000 bytes of -journal do not; adding them would give 16000.
    for (const auto &[suffix, size] : {std::pair{QString(), 4000},
                                       {QStringLiteral("-wal"), 2500},
                                       {QStringLiteral("-shm"), 500},
                                       {QStringLiteral("-journal"), 9000}}) {
        // Local to the loop, so each file is closed and its bytes are on disk before the size is
        // taken.
        QFile file(wired.storeFile + suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    EXPECT_EQ(SyncSettingsPage::localStoreSize(wired.storeFile), 7000);
    EXPECT_EQ(SyncSettingsPage::localStoreSize(home.filePath(QStringLiteral("missing.store"))), 0);
    view = std::make_unique<SettingsView>(wired);
    view->show();
    auto *sync = page<SyncSettingsPage>();
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->sizeLabel()->text(), SyncSettingsPage::localSizeText(7000));
    EXPECT_EQ(sync->folderLabel()->text(), FolderCloudAccount::defaultFolder());

    // The fixture's chooser returns this member when the button is clicked, so it is set before
    // each click.
    chosenFolder = home.filePath(QStringLiteral("Shared"));
    sync->chooseButton()->click();
    EXPECT_EQ(UserDefaults::standard().string(QString::fromLatin1(FolderCloudAccount::folderKey)),
              chosenFolder);
    EXPECT_EQ(sync->folderLabel()->text(), chosenFolder);
    // The chosen folder is set up with an account of its own.
    EXPECT_EQ(FolderCloudAccount::read(chosenFolder).status, CloudAccountStatus::available);
    // A cancelled chooser changes nothing.
    chosenFolder.clear();
    sync->chooseButton()->click();
    EXPECT_EQ(UserDefaults::standard().string(QString::fromLatin1(FolderCloudAccount::folderKey)),
              home.filePath(QStringLiteral("Shared")));
    // A folder written from elsewhere is shown as it is, even though nothing has set up an account
    // in it.
    UserDefaults::standard().setValue(QString::fromLatin1(FolderCloudAccount::folderKey),
                                      QStringLiteral("/srv/elsewhere"));
    EXPECT_EQ(sync->folderLabel()->text(), QStringLiteral("/srv/elsewhere"));
}

TEST_F(SettingsPagesTest, SyncPageKeepsTheFolderWhenTheChosenOneCannotHoldTheAccount) {
    open({"pebblewright", "-settingsPage", "sync"});
    auto *sync = page<SyncSettingsPage>();
    ASSERT_NE(sync, nullptr);
    const QString key = QString::fromLatin1(FolderCloudAccount::folderKey);
    const QString usable = home.filePath(QStringLiteral("Shared"));
    // A folder that works comes first, so that the refused choices below have an earlier one to
    // keep.
    chosenFolder = usable;
    sync->chooseButton()->click();
    ASSERT_EQ(UserDefaults::standard().string(key), usable);
    EXPECT_FALSE(sync->folderProblemLabel()->isVisible());

    // A file where a folder has to be made, and a folder where the account file has to be.
    QFile blocker(home.filePath(QStringLiteral("NotAFolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Odd/account.json"))));
    const QString cannotWrite = QStringLiteral(
        "This folder can't be used for sync: files can't be created or written there. The sync folder was "
        "not changed.");
    struct Case {
        const char *name;
        QString folder;
        QString reason;
    };
    // The first two fail on writing: a folder would have to be made below a plain file, or the
    // file itself be used as one. Odd can be entered, but the account.json in it is a folder and
    // cannot be read, so it gets the other reason.
    const Case cases[] = {
        {"a file in the way", home.filePath(QStringLiteral("NotAFolder/Sync")), cannotWrite},
        {"a file chosen", home.filePath(QStringLiteral("NotAFolder")), cannotWrite},
        {"an unreadable account file", home.filePath(QStringLiteral("Odd")),
         QStringLiteral("This folder can't be used for sync: its account.json can't be read. The sync folder "
                        "was not changed.")},
    };
    for (const Case &c : cases) {
        chosenFolder = c.folder;
        sync->chooseButton()->click();
        EXPECT_TRUE(sync->folderProblemLabel()->isVisible()) << c.name;
        EXPECT_EQ(sync->folderProblemLabel()->text(), c.reason) << c.name;
        // The setting and the label are both checked, since the label could show the refused
        // folder while the setting is right, or the reverse.
        EXPECT_EQ(UserDefaults::standard().string(key), usable) << c.name;
        EXPECT_EQ(sync->folderLabel()->text(), usable) << c.name;
    }
    // The refused choices left the plain file alone and did not put a folder in its place.
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("NotAFolder"))).isFile());

    // A folder that works clears the reason.
    chosenFolder = home.filePath(QStringLiteral("Other"));
    sync->chooseButton()->click();
    EXPECT_FALSE(sync->folderProblemLabel()->isVisible());
    EXPECT_EQ(UserDefaults::standard().string(key), chosenFolder);
}

// What the application's folder dialog showed when "Choose…" opened it, and whether Enter
// there ended it without a complaint.
struct FolderDialogVisit {
    QString folder;
    // The text in the dialog's name field. It stays empty too if the dialog has no field of that
    // name.
    QString typed;
    // Turns false when a message box appears or when the dialog is still open after Enter. It is
    // also true if no dialog came up at all; folder is then empty.
    bool acceptedByEnter = true;
};

// Clicks the page's "Choose…" and, in the folder dialog it opens, presses Enter.
FolderDialogVisit chooseWithEnter(SyncSettingsPage *sync) {
    FolderDialogVisit visit;
    bool entered = false;
    // The dialog runs its own event loop inside the click, so code after the click cannot reach
    // it. This timer goes on firing in that nested loop and does the work from there.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The topmost modal window decides the step. A dialog seen for the first time is read and
        // gets Enter; a message box, or the dialog seen again after Enter, counts as a refusal and
        // is closed, so that the click below can return.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *complaint = qobject_cast<QMessageBox *>(modal)) {
            visit.acceptedByEnter = false;
            // Closes only the message box. The dialog under it is still open with entered set, so
            // a later tick closes that one through the next branch.
            complaint->reject();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && entered) {
            // Still open after Enter.
            visit.acceptedByEnter = false;
            dialog->reject();
        } else if (dialog) {
            entered = true;
            visit.folder = dialog->directory().absolutePath();
            // The name is the one Qt's own dialog gives its text field; a dialog drawn by the
            // desktop would have no such child widget.
            if (const auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                visit.typed = edit->text();
            }
            // Pressed once this handler has returned: a complaint's own loop needs this timer.
            QPointer<QWidget> focused = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            // The focused widget is also the timer's context, so the key press is dropped if the
            // widget is destroyed before the timer fires.
            QTimer::singleShot(0, focused, [focused] { QTest::keyClick(focused, Qt::Key_Return); });
        }
    });
    poll.start();
    // Returns only when the dialog has closed, so the timer has to be running by now and visit is
    // complete afterwards.
    QTest::mouseClick(sync->chooseButton(), Qt::LeftButton);
    return visit;
}

TEST_F(SettingsPagesTest, SyncFolderDialogOpensAtTheSyncFolderElseHomeWithNothingTypedIn) {
    // The dialog drawn by Qt, as where the desktop offers none.
    struct QtDrawnDialogs {
        // The attribute holds for the whole process. The destructor turns it off again even when
        // an assertion leaves the test early, so later tests are not affected.
        QtDrawnDialogs() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true); }
        ~QtDrawnDialogs() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }
    } qtDrawn;
    const QString key = QString::fromLatin1(FolderCloudAccount::folderKey);
    struct Case {
        const char *name;
        // The folder kept in the settings; none for the default one.
        std::optional<QString> kept;
        // Whether the kept folder exists when the dialog opens. A folder that is kept but not made
        // has to lead to the home folder.
        bool made;
        QString start;
    };
    const Case cases[] = {
        {"default folder not made yet", std::nullopt, false, home.path()},
        {"chosen folder", home.filePath(QStringLiteral("Shared")), true,
         home.filePath(QStringLiteral("Shared"))},
        {"chosen folder removed since", home.filePath(QStringLiteral("Gone")), false, home.path()},
    };
    for (const Case &test : cases) {
        // Enter in the case before has stored a folder, so the key is set or removed anew each
        // time.
        if (test.kept) {
            UserDefaults::standard().setValue(key, *test.kept);
        } else {
            UserDefaults::standard().remove(key);
        }
        if (test.made) {
            ASSERT_TRUE(QDir().mkpath(*test.kept)) << test.name;
        }
        SettingsServices wired = services({"pebblewright", "-settingsPage", "sync"});
        // Brings back the chooser that opens a dialog; the fixture's own returns chosenFolder
        // without showing one. The other replacements stay.
        wired.chooseFolder = SettingsServices::standard({}, syncFolder).chooseFolder;
        view = std::make_unique<SettingsView>(wired);
        view->show();
        auto *sync = page<SyncSettingsPage>();
        ASSERT_NE(sync, nullptr) << test.name;

        const FolderDialogVisit visit = chooseWithEnter(sync);
        // Canonical paths have their links resolved, so a temporary home reached through a link
        // still compares equal.
        EXPECT_EQ(QFileInfo(visit.folder).canonicalFilePath(), QFileInfo(test.start).canonicalFilePath())
            << test.name;
        EXPECT_EQ(visit.typed, QString()) << test.name;
        // Enter takes the folder the dialog opened at.
        EXPECT_TRUE(visit.acceptedByEnter) << test.name;
        // With no usable folder kept, Enter makes the home folder itself the sync folder; this
        // holds for two of the three cases.
        EXPECT_EQ(QFileInfo(sync->folderLabel()->text()).canonicalFilePath(),
                  QFileInfo(test.start).canonicalFilePath())
            << test.name;
    }
}

TEST_F(SettingsPagesTest, SyncPageShowsTheSyncRowAsTextAndNeverDrivesTheController) {
    // The application's sync controller, over a store in the temp home.
    auto context = LarkspurPersistence::openContainer(home.filePath(QStringLiteral("Pebblewright.store")));
    ASSERT_TRUE(context.has_value());
    auto store = LarkspurStore::create(std::move(*context), std::make_shared<FakeCodexBridge>(),
                                       UserDefaults::standard(), {});
    ASSERT_TRUE(store.has_value());
    // Declared after the store it works on, so it is destroyed first. It gets the same syncFolder
    // as the page, so a problem set on that object is there for both.
    ShellIdeaSync controller(
        std::make_unique<IdeaSyncController>(**store, UserDefaults::standard(), QStringLiteral("iCloud.test"),
                                             home.filePath(QStringLiteral("journal.json"))),
        syncFolder);

    // Both starting states are tried, because a page that always switched sync on, or always off,
    // would pass one of them.
    for (const bool enabled : {false, true}) {
        controller.setEnabled(enabled);
        const QString status = controller.statusMessage();
        // The spies start after setEnabled, so its own change is not counted and a later signal
        // has to come from what the page does.
        QSignalSpy switched(&controller.controller(), &IdeaSyncController::isEnabledChanged);
        QSignalSpy syncing(&controller.controller(), &IdeaSyncController::isSyncingChanged);
        view = std::make_unique<SettingsView>(services({"pebblewright", "-settingsPage", "sync"}));
        view->show();
        auto *sync = page<SyncSettingsPage>();
        ASSERT_NE(sync, nullptr);
        EXPECT_TRUE(sync->findChildren<SettingsSwitch *>().isEmpty()) << enabled;
        EXPECT_TRUE(sync->syncRowValue()->isVisible()) << enabled;
        EXPECT_EQ(sync->syncRowValue()->text(), QStringLiteral("Follows this Mac")) << enabled;
        EXPECT_TRUE(labelTexts(sync).contains(
            QStringLiteral("The iCloud toggle lives in the menu bar; this page is read-only.")))
            << enabled;

        // Everything the page offers but joining: its row, a folder choice, being
        // shown again, also while it offers to join the folder's account.
        syncFolder->setAccountProblem(FolderAccountProblem::anotherAccount);
        // The button shows because of the problem set just above. It is the one control here that
        // would start a join, so the test looks at it without clicking.
        ASSERT_TRUE(sync->joinButton()->isVisible());
        QTest::mouseClick(sync->syncRowValue(), Qt::LeftButton);
        chosenFolder = home.filePath(QStringLiteral("Shared"));
        sync->chooseButton()->click();
        // Hiding and showing runs whatever the page does on being shown a second time, now with
        // the problem still set.
        view->hide();
        view->show();
        EXPECT_EQ(controller.isEnabled(), enabled);
        EXPECT_EQ(controller.statusMessage(), status);
        EXPECT_EQ(UserDefaults::standard().boolean(QString::fromLatin1(IdeaSyncController::enabledKey)),
                  enabled);
        EXPECT_EQ(switched.count(), 0);
        EXPECT_EQ(syncing.count(), 0);
        // Enabling alone does not start the loop, so a running one would have been started by the
        // page, also in the pass with sync enabled.
        EXPECT_FALSE(controller.controller().isLoopRunning());
        // The same folder object serves the next pass, which has to begin without a problem.
        syncFolder->setAccountProblem(FolderAccountProblem::none);
    }
}

TEST_F(SettingsPagesTest, SyncPageSaysWhySyncCannotUseTheFoldersAccountAndJoinsIt) {
    // Deletes the account file and sets the folder up again. The folder is usable afterwards, but
    // its account is not the one the journal was made with.
    const auto anotherAccount = [](const QString &folder) {
        ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/account.json")));
        ASSERT_TRUE(FolderCloudAccount::setUp(folder).has_value());
    };
    const char *paused =
        "Sync is paused: the sync folder belongs to another sync account (another device set it up anew, or "
        "its account.json was replaced). Join that account to sync again; no idea on this Mac is lost.";
    const struct {
        const char *name;
        // Leaves the folder without the account the journal belongs to.
        std::function<void(const QString &folder)> strand;
        const char *reason;
        // The application quits and starts again before the page is opened.
        bool restart = false;
    } routes[] = {
        {"account file deleted",
         [](const QString &folder) { ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/account.json"))); },
         "The sync folder holds no account file (account.json). Joining sets an account up there again and "
         "syncs the ideas on this Mac anew; none is lost."},
        {"another account", anotherAccount, paused},
        {"another account, then a restart", anotherAccount, paused, true},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        // The length of the route's name keeps the folder, journal and store of each route apart
        // in the one home: 20 for "account file deleted", 15 for "another account" and 31 for the
        // last. A new route needs a name of another length, or it would share their files.
        const QString folder =
            home.filePath(QStringLiteral("Shared-%1").arg(QLatin1String(route.name).size()));
        ASSERT_TRUE(syncFolder->choose(folder).has_value());
        const QString journal =
            home.filePath(QStringLiteral("journal-%1.json").arg(QLatin1String(route.name).size()));
        auto context = LarkspurPersistence::openContainer(
            home.filePath(QStringLiteral("%1.store").arg(QLatin1String(route.name).size())));
        ASSERT_TRUE(context.has_value());
        auto store = LarkspurStore::create(std::move(*context), std::make_shared<FakeCodexBridge>(),
                                           UserDefaults::standard(), {});
        ASSERT_TRUE(store.has_value());
        (*store)->setDraftText(QStringLiteral("kept through the join"));
        ASSERT_TRUE((*store)->saveCurrent().has_value());
        // Builds a controller and its shell over the same store, defaults and journal, so a second
        // call acts like a new start of the application.
        const auto start = [&] {
            return std::make_unique<ShellIdeaSync>(
                std::make_unique<IdeaSyncController>(**store, UserDefaults::standard(),
                                                     QStringLiteral("iCloud.test"), journal),
                syncFolder);
        };
        std::unique_ptr<ShellIdeaSync> running = start();
        running->setEnabled(true);
        // One complete pass ties the journal to the folder's account; only then can the folder
        // lose that account. The status 已同步 means synced.
        runTask(running->synchronizeNow());
        ASSERT_EQ(running->statusMessage(), QStringLiteral("已同步"));

        route.strand(folder);
        runTask(running->synchronizeNow());
        // The routes may differ here. If the pass switched sync off, the status has to say that
        // the account was changed and sync is paused; if it stayed on, the route is judged by what
        // the page shows.
        if (!running->isEnabled()) {
            ASSERT_EQ(running->statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
        }
        if (route.restart) {
            // A new run knows only what was kept: its folder object starts without a problem.
            running.reset();
            syncFolder->setAccountProblem(FolderAccountProblem::none);
            // The earlier shell is gone by now, so two controllers never work on one journal.
            running = start();
            // Checked before a new pass runs, so the pause has to come from what was kept by the
            // former run.
            EXPECT_FALSE(running->isEnabled());
            EXPECT_EQ(running->statusMessage(), QStringLiteral("iCloud 账户已更换，同步已暂停"));
        }
        ShellIdeaSync &sync = *running;
        view = std::make_unique<SettingsView>(services({"pebblewright", "-settingsPage", "sync"}));
        view->show();
        // The qualifier is needed because the local variable, already in scope here, hides the
        // fixture's function of the same name.
        auto *page = this->page<SyncSettingsPage>();
        ASSERT_NE(page, nullptr);
        // Waited for, since after a restart the folder object starts without a problem and may get
        // it only once the page is open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->joinButton()->isVisible(); }));
        EXPECT_EQ(page->accountProblemLabel()->text(), QString::fromUtf8(route.reason));
        EXPECT_EQ(page->joinButton()->text(), QStringLiteral("Join the Folder's Account"));

        page->joinButton()->click();
        // The click only asks for the join through the shared folder object. The new account, the
        // new journal and the pass that follows are done on the event loop, so the synced status
        // marks the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sync.statusMessage() == QStringLiteral("已同步"); }, 10'000))
            << sync.statusMessage().toStdString();
        EXPECT_TRUE(sync.isEnabled());
        EXPECT_FALSE(page->joinButton()->isVisible());
        EXPECT_FALSE(page->accountProblemLabel()->isVisible());
        // The old journal is kept beside the new one, and the idea is still there once.
        EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("journal-*-before-joining-*.json")}).size(), 1);
        // The ideas are synced anew after joining, so a pass that took its own records for new
        // ones would make this 2.
        ASSERT_EQ((*store)->sharedIdeas().size(), 1);
        EXPECT_EQ((*store)->sharedIdeas().constFirst().text, QStringLiteral("kept through the join"));
        // Drops the page while the shell and store of this pass still exist; both are destroyed at
        // the end of the loop body.
        view.reset();
        // The pattern above matches the kept journals of all routes, so this one has to go or the
        // next route would count 2. The file list holds bare names, hence the folder put in front.
        QFile::remove(QDir(home.path())
                          .entryList({QStringLiteral("journal-*-before-joining-*.json")})
                          .value(0)
                          .prepend(home.path() + QLatin1Char('/')));
    }
}

TEST_F(SettingsPagesTest, SyncPageSaysWhenSyncCannotKeepItsJournal) {
    // The journal's folder was moved to another disk and linked back, and that disk is gone.
    const QString otherDisk = home.filePath(QStringLiteral("OtherDisk/QuenbySync"));
    const QString journalFolder = home.filePath(QStringLiteral("data/QuenbySync"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data"))));
    // The link is made while its target is missing, so it leads nowhere and the journal's folder
    // can be neither used nor created under that name.
    ASSERT_TRUE(QFile::link(otherDisk, journalFolder));
    ASSERT_TRUE(syncFolder->choose(home.filePath(QStringLiteral("Shared"))).has_value());
    auto context = LarkspurPersistence::openContainer(home.filePath(QStringLiteral("Pebblewright.store")));
    ASSERT_TRUE(context.has_value());
    auto store = LarkspurStore::create(std::move(*context), std::make_shared<FakeCodexBridge>(),
                                       UserDefaults::standard(), {});
    ASSERT_TRUE(store.has_value());
    (*store)->setDraftText(QStringLiteral("an idea to share"));
    ASSERT_TRUE((*store)->saveCurrent().has_value());
    ShellIdeaSync sync(std::make_unique<IdeaSyncController>(**store, UserDefaults::standard(),
                                                            QStringLiteral("iCloud.test"),
                                                            journalFolder + QStringLiteral("/journal.json")),
                       syncFolder);
    sync.setEnabled(true);
    testing::internal::CaptureStderr(); // where the refused folder is named too
    runTask(sync.synchronizeNow());
    testing::internal::GetCapturedStderr();
    // The status says that sync is not possible for now and that local ideas are kept. The
    // controller only speaks of a failed pass; naming the folder is left to the page.
    ASSERT_EQ(sync.statusMessage(), QStringLiteral("暂时无法同步，本地想法已保留"));

    view = std::make_unique<SettingsView>(services({"pebblewright", "-settingsPage", "sync"}));
    view->show();
    auto *page = this->page<SyncSettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->journalProblemLabel()->isVisible());
    EXPECT_EQ(
        page->journalProblemLabel()->text(),
        QStringLiteral("Sync can't run: the folder that holds the sync journal can't be used (it can't be "
                       "created, or it or a link to it belongs to another user). Local ideas are safe."));
    EXPECT_TRUE(page->journalFolderLabel()->isVisible());
    // The page shows the path the controller was given, which is the link, and not the folder on
    // the other disk.
    EXPECT_EQ(page->journalFolderLabel()->text(), journalFolder);
    // Nothing is wrong with the folder the records are shared through.
    EXPECT_FALSE(page->folderProblemLabel()->isVisible());
    EXPECT_FALSE(page->joinButton()->isVisible());

    // The other disk is back: the next pass keeps the journal there, and the page says no more.
    ASSERT_TRUE(QDir().mkpath(otherDisk));
    // Making the target completes the link. The controller and the open page are the same as
    // before, so the recovery needs no restart and no new view.
    runTask(sync.synchronizeNow());
    ASSERT_EQ(sync.statusMessage(), QStringLiteral("已同步"));
    // Found under the target's path, so the journal was written through the link and the link was
    // not replaced by a folder.
    EXPECT_TRUE(QFileInfo(otherDisk + QStringLiteral("/journal.json")).isFile());
    EXPECT_FALSE(page->journalProblemLabel()->isVisible());
    EXPECT_FALSE(page->journalFolderLabel()->isVisible());
}

TEST_F(SettingsPagesTest, AgentsPageSplitsChatCapableAgentsAndScansOnlyWhenEmpty) {
    open({"pebblewright", "-settingsPage", "agents"});
    auto *page = this->page<AgentsSettingsPage>();
    ASSERT_NE(page, nullptr);
    // The fixture's agents are still empty, so this scan ends with nothing and leaves the notice
    // for an empty list in place.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isScanning(), 20000);
    EXPECT_EQ(scans.load(), 1);
    EXPECT_TRUE(page->rescanButton()->isEnabled());
    EXPECT_NE(page->drivableBox()->findChild<QLabel *>(QStringLiteral("noDrivableAgents")), nullptr);
    EXPECT_TRUE(page->detectOnlyBox()->findChildren<QWidget *>(QRegularExpression("^agent-")).isEmpty());

    using Capability = AgentRecord::Capability;
    // Filled only after the first scan has ended, because the fixture's scan copies this vector on
    // a pool thread. The four records differ in capability, kind and version, which are the things
    // the rows below depend on.
    agents = {
        {"codex",
         "Codex",
         AgentRecord::Kind::cli,
         "/usr/bin/codex",
         "codex-cli 0.5",
         "/h/.codex",
         {Capability::chat}},
        {"zorn", "Zorn", AgentRecord::Kind::cli, "/h/.zorn", std::nullopt, "/h/.zorn", {Capability::chat}},
        {"aider",
         "Aider",
         AgentRecord::Kind::cli,
         "/usr/bin/aider",
         std::nullopt,
         std::nullopt,
         {Capability::detect}},
        {"cursor",
         "Cursor",
         AgentRecord::Kind::app,
         "/opt/cursor",
         std::nullopt,
         std::nullopt,
         {Capability::detect}},
    };
    // Shown again while the list is empty: scans; the button always scans.
    view->hide();
    view->show();
    // The four records show that the second scan has been handed back; the count alone rises
    // before its result arrives.
    QTRY_COMPARE_WITH_TIMEOUT(page->records().size(), size_t(4), 20000);
    EXPECT_EQ(scans.load(), 2);
    view->hide();
    view->show();
    // With four records in the list, showing the page starts no scan, so the button's scan below
    // is number 3 and not 4.
    EXPECT_FALSE(page->isScanning());
    page->rescanButton()->click();
    // Set within the click. The result needs the event loop to come back, so even a fast scan
    // cannot have cleared it yet.
    EXPECT_TRUE(page->isScanning());
    EXPECT_FALSE(page->rescanButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isScanning(), 20000);
    EXPECT_EQ(scans.load(), 3);

    // Retried, because the widgets of the earlier list may be deleted only once the event loop
    // runs.
    QTRY_VERIFY(page->drivableBox()->findChild<QLabel *>(QStringLiteral("noDrivableAgents")) == nullptr);
    const auto detail = [](QWidget *box, const QString &id) {
        QWidget *row = box->findChild<QWidget *>("agent-" + id);
        return row ? row->findChild<QLabel *>(QStringLiteral("agentDetail"))->text()
                   : QStringLiteral("<none>");
    };
    // The detail is the version where the record has one, as for codex; zorn and aider have none
    // and show a path from the record.
    EXPECT_EQ(detail(page->drivableBox(), "codex"), QStringLiteral("codex-cli 0.5"));
    EXPECT_EQ(detail(page->drivableBox(), "zorn"), QStringLiteral("/h/.zorn"));
    EXPECT_EQ(detail(page->detectOnlyBox(), "aider"), QStringLiteral("/usr/bin/aider"));
    QWidget *cursor = page->detectOnlyBox()->findChild<QWidget *>(QStringLiteral("agent-cursor"));
    ASSERT_NE(cursor, nullptr);
    EXPECT_NE(cursor->findChild<QLabel *>(QStringLiteral("desktopBadge")), nullptr);
    // The badge goes with Kind::app: cursor has it, and aider, a command-line agent in the same
    // box, does not.
    EXPECT_EQ(page->detectOnlyBox()
                  ->findChild<QWidget *>(QStringLiteral("agent-aider"))
                  ->findChild<QLabel *>(QStringLiteral("desktopBadge")),
              nullptr);
}

TEST_F(SettingsPagesTest, AgentsPageScansWithoutFreezingTheWindowAndKeepsTheNewestResult) {
    using Capability = AgentRecord::Capability;
    const auto record = [](const char *id, Capability capability) {
        return AgentRecord{id,           id,          AgentRecord::Kind::cli, "/usr/bin/x", std::nullopt,
                           std::nullopt, {capability}};
    };
    // The first scan waits until the test lets it go, like a slow "--version".
    QSemaphore releaseFirst;
    std::atomic<int> calls = 0;
    SettingsServices wired = services({"pebblewright", "-settingsPage", "agents"});
    // Runs on pool threads and uses locals of this test by reference, so the scans have to end
    // before the test returns. The waits for the pool further down see to that.
    wired.scanAgents = [&](double) {
        // Only call number 1 waits; later ones return at once. The two answers differ in id, which
        // tells which scan the page took its list from. The counter is atomic because two calls
        // can run at the same time.
        if (++calls == 1) {
            // Bounded, so a scan run on the interface's thread fails the test instead of hanging it.
            releaseFirst.tryAcquire(1, 30000);
            return std::vector<AgentRecord>{record("aider", Capability::detect)};
        }
        return std::vector<AgentRecord>{record("codex", Capability::chat)};
    };
    view = std::make_unique<SettingsView>(wired);
    view->show();
    auto *page = this->page<AgentsSettingsPage>();
    ASSERT_NE(page, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 20000);
    EXPECT_TRUE(page->isScanning());
    EXPECT_FALSE(page->rescanButton()->isEnabled());

    // The window goes on handling events while the scan blocks.
    bool handled = false;
    QTimer::singleShot(0, page, [&handled] { handled = true; });
    QTRY_VERIFY(handled);

    // A newer scan that finishes first wins; the older result, arriving later, is dropped.
    page->rescan();
    // The flag clears although the first scan is still blocked, so it follows the newest scan and
    // not the number of scans running.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isScanning(), 20000);
    ASSERT_EQ(page->records().size(), 1u);
    EXPECT_EQ(page->records()[0].id, QStringLiteral("codex"));
    releaseFirst.release();
    ASSERT_TRUE(AgentWork::pool().waitForDone(20000));
    // The pool being done only means that the older scan has returned; its result may still be in
    // this thread's event queue. Delivering it first makes the check below show that it was
    // dropped, not merely that it was late.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(page->records().size(), 1u);
    EXPECT_EQ(page->records()[0].id, QStringLiteral("codex"));
    EXPECT_TRUE(page->rescanButton()->isEnabled());

    // A page closed while its scan runs takes the hand-back with it.
    calls = 0;
    // With the counter back at 0 the next call is number 1 again and blocks on the semaphore,
    // which keeps the scan running while the page is destroyed.
    page->rescan();
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 20000);
    view.reset();
    releaseFirst.release();
    ASSERT_TRUE(AgentWork::pool().waitForDone(20000));
    // Delivers whatever the scan posted after its page was gone. There is no value left to
    // compare; the test passes if this neither crashes nor touches the old page.
    QCoreApplication::sendPostedEvents();
}

} // namespace
