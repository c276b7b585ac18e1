/*
 * Follows a task item from its display strings to the picker that lists it. Plain functions turn
 * an item into a menu title and metadata, and the picker shows that same title in its entries. A
 * picker test calls update with a selection, a list and a flag that disables the picker, then
 * reads the face, tooltip, accessible texts or menu that result; clicks come back through two
 * callbacks. Each test first creates temporary settings, since the interface language behind the
 * expected strings is read from settings.
 */
#include "capture/capture_panel_rules.h"
#include "capture/thread_context_picker.h"
#include "capture/work_context_display.h"

#include "support/temp_settings.h"

#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

WorkContextItem task(const QString &id, const QString &title, std::optional<QString> directory = {},
                     bool available = true, bool pinned = false) {
    WorkContextItem item;
    item.id = id;
    item.title = title;
    item.projectDirectory = std::move(directory);
    item.isAvailable = available;
    item.isPinned = pinned;
    // One fixed time for all items, so recency gives no reason to reorder them and the expected
    // lists can follow input order.
    item.recency = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return item;
}

QStringList texts(const QList<QAction *> &actions) {
    QStringList result;
    for (QAction *action : actions) {
        result << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return result;
}

} // namespace

TEST(WorkContextDisplay, NamesTasksByTitleFolderAndShortId) {
    TempSettings settings;
    struct Case {
        WorkContextItem item;
        QString menu;
        QString metadata;
    };
    // The short id is the first eight characters, or the whole id if it is shorter:
    // "019a2b3c-4d5e" gives "019a2b3c", "abc" stays. The folder is the last path component, with a
    // trailing slash ignored. "/" has no such component and reads like a missing directory.
    const Case cases[] = {
        {task("019a2b3c-4d5e", "Fix login", "/home/me/src/app"),
         QString::fromUtf8("Fix login — app · 019a2b3c"), QString::fromUtf8("app · 019a2b3c")},
        {task("019a2b3c-4d5e", "Trailing", "/home/me/src/app/"),
         QString::fromUtf8("Trailing — app · 019a2b3c"), QString::fromUtf8("app · 019a2b3c")},
        {task("abc", "Short id"), QString::fromUtf8("Short id — No project directory · abc"),
         QString::fromUtf8("No project directory · abc")},
        {task("abcdefghij", "Root", "/"), QString::fromUtf8("Root — No project directory · abcdefgh"),
         QString::fromUtf8("No project directory · abcdefgh")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(menuDisplayTitle(c.item), c.menu);
        EXPECT_EQ(selectionMetadata(c.item), c.metadata);
    }
    // The language takes effect on the next call, so changing the key is enough to switch the
    // fallback text.
    settings.defaults().setValue(QStringLiteral("Quenby.interfaceLanguage"), QStringLiteral("zh-Hans"));
    EXPECT_EQ(menuDisplayTitle(task("abc", "T")), QString::fromUtf8("T — 无项目目录 · abc"));
}

TEST(CapturePanelRules, StatusText) {
    TempSettings settings;
    // The first flag outranks the second, and both outrank the count: the 3 goes unmentioned while
    // delivering or loading.
    EXPECT_EQ(captureStatusText(true, true, 3), QStringLiteral("Delivering"));
    EXPECT_EQ(captureStatusText(false, true, 3), QString::fromUtf8("Loading Codex tasks…"));
    EXPECT_EQ(captureStatusText(false, false, 7), QStringLiteral("Codex · 7 sessions"));
    EXPECT_EQ(captureStatusText(false, false, 1), QStringLiteral("Codex · 1 session"));
}

TEST(ThreadContextPicker, ListsTasksByMenuTitleWithPinsAndAvailability) {
    TempSettings settings;
    ThreadContextPicker picker(QStringLiteral("Target"));
    QStringList selected;
    QStringList toggled;
    picker.onSelect = [&](const QString &id) { selected << id; };
    picker.onTogglePinned = [&](const WorkContextItem &item) { toggled << item.id; };

    const QList<WorkContextItem> contexts = {
        task("aaaaaaaa-1", "Pinned", "/p/one", true, true),
        task("bbbbbbbb-2", "Plain", "/p/two"),
        task("cccccccc-3", "Gone", std::nullopt, false),
    };
    // An unavailable selection without a directory exercises two fallbacks at once: the face adds
    // "Unavailable", and the tooltip shows a prompt instead of a path.
    picker.update(contexts[2], contexts, false);
    EXPECT_EQ(picker.selectionText(), QStringLiteral("Gone · Unavailable"));
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Choose a task · Target"));
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("Target · Task"));
    EXPECT_EQ(picker.accessibleDescription(),
              QString::fromUtf8("Gone · Unavailable，No project directory · cccccccc"));

    const QList<QAction *> actions = picker.contextMenu()->actions();
    EXPECT_EQ(texts(actions), (QStringList{QString::fromUtf8("Pinned — one · aaaaaaaa"),
                                           QString::fromUtf8("Plain — two · bbbbbbbb"),
                                           QString::fromUtf8("Gone — No project directory · cccccccc"),
                                           QStringLiteral("---"), QStringLiteral("Manage pinned tasks")}));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled()); // unavailable
    EXPECT_TRUE(actions[2]->isChecked());  // but still marked as the selection
    EXPECT_FALSE(actions[1]->isChecked());

    actions[1]->trigger();
    EXPECT_EQ(selected, QStringList{"bbbbbbbb-2"});

    // Positions follow the list compared above: 0 to 2 are the tasks, 3 is the divider and 4
    // carries the submenu.
    QMenu *pins = actions[4]->menu();
    ASSERT_NE(pins, nullptr);
    EXPECT_EQ(texts(pins->actions()),
              (QStringList{QString::fromUtf8("Unpin Pinned — one · aaaaaaaa"),
                           QString::fromUtf8("Pin Plain — two · bbbbbbbb"),
                           QString::fromUtf8("Pin Gone — No project directory · cccccccc")}));
    // Pinning stays open to unavailable tasks, so the entry disabled in the main menu has an
    // enabled counterpart here.
    for (QAction *action : pins->actions()) {
        EXPECT_TRUE(action->isEnabled());
    }
    pins->actions()[2]->trigger();
    EXPECT_EQ(toggled, QStringList{"cccccccc-3"});

    // A disabled picker still takes on the new selection, and the tooltip now gives that task's
    // full directory.
    picker.update(contexts[0], contexts, true);
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_EQ(picker.toolTip(), QStringLiteral("/p/one"));
    EXPECT_EQ(picker.selectionText(), QStringLiteral("Pinned"));
}

TEST(ThreadContextPicker, WithoutTasksOffersOnlyADisabledNote) {
    TempSettings settings;
    ThreadContextPicker picker(QStringLiteral("Source"));
    picker.update(std::nullopt, {}, false);
    EXPECT_EQ(picker.selectionText(), QStringLiteral("Choose a Codex task"));
    EXPECT_EQ(picker.accessibleDescription(), QStringLiteral("Not selected"));
    const QList<QAction *> actions = picker.contextMenu()->actions();
    // Stops before actions[0] is read from an empty list; a size of one also proves that the
    // divider and the pin submenu are absent.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("No available tasks"));
    EXPECT_FALSE(actions[0]->isEnabled());
}

TEST(ThreadContextPicker, RepeatedUpdatesKeepOnePinSubmenuAndNoStrayEntries) {
    TempSettings settings;
    ThreadContextPicker picker(QStringLiteral("Target"));
    QList<WorkContextItem> contexts;
    for (int i = 0; i < 30; ++i) {
        // The number is padded to eight digits, so 7 becomes "00000007-task" and every short id is
        // different.
        contexts.append(task(QStringLiteral("%1-task").arg(i, 8, 10, QLatin1Char('0')),
                             QStringLiteral("Task %1").arg(i)));
    }
    picker.update(contexts[0], contexts, false);
    // findChildren searches recursively, so the baseline takes in actions owned at any depth below
    // the picker.
    const qsizetype actionsAfterOne = picker.findChildren<QAction *>().size();
    // Every save, refresh and queue updates the picker; an empty list in between too.
    for (int round = 0; round < 50; ++round) {
        // Rounds 9, 19, 29, 39 and 49 pass an empty list while a selection remains, so the final
        // update has to fill an emptied menu again.
        picker.update(contexts[round % 30], round % 10 == 9 ? QList<WorkContextItem>{} : contexts, false);
    }
    // Repeats the first call exactly, which makes its action count comparable with the baseline.
    picker.update(contexts[0], contexts, false);
    const auto menus = picker.contextMenu()->findChildren<QMenu *>();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->actions().size(), 30);
    EXPECT_EQ(picker.contextMenu()->actions().size(), 32);               // 30 tasks, a divider, the submenu
    EXPECT_EQ(picker.findChildren<QAction *>().size(), actionsAfterOne); // nothing left over
}

TEST(ThreadContextPicker, ShowsAnAmpersandInATaskTitleAsWritten) {
    TempSettings settings;
    ThreadContextPicker picker(QStringLiteral("Target"));
    const QList<WorkContextItem> contexts = {task("dddddddd-4", "Auth & login")};
    picker.update(std::nullopt, contexts, false);
    const QString shown = QString::fromUtf8("Auth & login — No project directory · dddddddd");
    const QList<QAction *> actions = picker.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 3); // the task, a divider, the pin submenu
    ASSERT_NE(actions[2]->menu(), nullptr);
    QAction *entry = actions[0];
    QAction *pin = actions[2]->menu()->actions()[0];
    // With no icon text set, iconText is the text with its mnemonic marks stripped: "&&" comes out
    // as "&", while a single mark would vanish. The pin entry has "Pin " in front, hence endsWith.
    for (QAction *action : {entry, pin}) {
        // What the menu draws: no "&" swallowed, no underlined letter, no menu accelerator.
        EXPECT_TRUE(action->iconText().endsWith(shown)) << action->iconText().toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
    }
}

TEST(ThreadContextPicker, ShowsATitleThatLooksLikeMarkupAsText) {
    TempSettings settings;
    ThreadContextPicker picker(QStringLiteral("Target"));
    // A QLabel in its automatic format takes a string like this for rich text, so the label's
    // width tells which way it was read.
    const WorkContextItem item = task("eeeeeeee-5", "<i>x</i>");
    picker.update(item, {item}, false);
    auto *face = picker.findChild<QLabel *>(QStringLiteral("pickerSelection"));
    ASSERT_NE(face, nullptr);
    // Drawn as markup, only the "x" would take room.
    EXPECT_GE(face->sizeHint().width(),
              face->fontMetrics().horizontalAdvance(QStringLiteral("<i>x</i>")) - 2);
}

TEST(ThreadContextPicker, ShowsALongTitleCutShortWithAnEllipsisAndKeepsItWhole) {
    TempSettings settings;
    ThreadContextPicker picker(QStringLiteral("Source"));
    auto *face = picker.findChild<QLabel *>(QStringLiteral("pickerSelection"));
    ASSERT_NE(face, nullptr);
    const QString longTitle = QStringLiteral("Fix the flaky upload test in the nightly build");
    const QList<WorkContextItem> contexts = {task("a-1", longTitle), task("b-2", "Short")};

    picker.update(contexts[0], contexts, false);
    // selectionText gives the whole title, while the label holds the shortened one, already cut
    // before the picker is shown.
    EXPECT_EQ(picker.selectionText(), longTitle);
    EXPECT_TRUE(face->text().endsWith(QChar(0x2026))) << face->text().toStdString();
    picker.show();
    QTRY_VERIFY(face->width() > 0);
    EXPECT_LE(face->fontMetrics().horizontalAdvance(face->text()), face->width());

    // A short title after a long one must appear without an ellipsis, so the cut may not carry
    // over from the previous selection.
    picker.update(contexts[1], contexts, false);
    EXPECT_EQ(face->text(), QStringLiteral("Short"));
}
