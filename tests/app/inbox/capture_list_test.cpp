/*
 * Feeds captures into the inbox list and checks what comes out: menu entries, signals carrying the
 * row's id, selection and painted rows. The list passes captures to its model, which has to move
 * from one list to the next by removing and inserting rows without a reset, so that the selection
 * survives. Mouse events go to the list view's viewport, where a click on a failed row's retry
 * button queues the row while a click elsewhere on it selects it. The row delegate is checked by
 * comparing images, and the status filter by its chips and its signal.
 */
#include "inbox/capture_list_model.h"
#include "inbox/capture_row_delegate.h"
#include "inbox/inbox_capture_list.h"
#include "inbox/status_filter_row.h"
#include "support/qt_printers.h"

#include "design/brisklet_chip.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The random id is what identifies a row, so tests keep the returned item and compare ids or use
// it again in a later list.
CaptureItem capture(CaptureStatus status, const QString &text = QStringLiteral("idea")) {
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.text = text;
    item.status = status;
    item.updatedAt = QDateTime::currentDateTimeUtc();
    return item;
}

// Separators become "--", so a comparison also checks where the groups are divided.
QStringList menuTexts(QMenu *menu) {
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

} // namespace

TEST(InboxCaptureList, ContextMenuEntriesFollowTheStatus) {
    struct Case {
        CaptureStatus status;
        QStringList entries;
    };
    // The queue entry is offered for draft, saved and failed, reading "Retry queue" for the last.
    // Archived swaps "Archive" for the restore entry.
    const Case cases[] = {
        {CaptureStatus::draft, {"Queue in Codex", "Copy and open Codex", "--", "Archive"}},
        {CaptureStatus::saved, {"Queue in Codex", "Copy and open Codex", "--", "Archive"}},
        {CaptureStatus::failed, {"Retry queue", "Copy and open Codex", "--", "Archive"}},
        {CaptureStatus::queueing, {"Copy and open Codex", "--", "Archive"}},
        {CaptureStatus::queued, {"Copy and open Codex", "--", "Archive"}},
        {CaptureStatus::unknown, {"Copy and open Codex", "--", "Archive"}},
        {CaptureStatus::archived, {"Copy and open Codex", "--", "Restore previous status"}},
    };
    InboxCaptureList list;
    for (const auto &c : cases) {
        // The menu is built from the capture passed in, so the list can stay empty. With no parent
        // given, the unique_ptr owns the menu.
        std::unique_ptr<QMenu> menu(list.contextMenuFor(capture(c.status), nullptr));
        EXPECT_EQ(menuTexts(menu.get()), c.entries) << rawValue(c.status).toStdString();
    }
}

TEST(InboxCaptureList, EntriesReportTheRowId) {
    InboxCaptureList list;
    const CaptureItem failed = capture(CaptureStatus::failed);
    const CaptureItem archived = capture(CaptureStatus::archived);
    // A spy records from its construction on, so all three are set up before an entry is
    // triggered.
    QSignalSpy queue(&list, &InboxCaptureList::queueRequested);
    QSignalSpy restore(&list, &InboxCaptureList::restoreRequested);
    QSignalSpy copy(&list, &InboxCaptureList::copyAndOpenCodexRequested);
    std::unique_ptr<QMenu> failedMenu(list.contextMenuFor(failed, nullptr));
    // For a failed capture entry 0 queues and entry 1 copies. In the archived menu below the
    // separator takes index 1, so restoring is entry 2.
    failedMenu->actions().at(0)->trigger();
    failedMenu->actions().at(1)->trigger();
    std::unique_ptr<QMenu> archivedMenu(list.contextMenuFor(archived, nullptr));
    archivedMenu->actions().at(2)->trigger();
    ASSERT_EQ(queue.count(), 1);
    // The first at(0) picks the emission, the second its first argument.
    EXPECT_EQ(queue.at(0).at(0).value<QUuid>(), failed.id);
    ASSERT_EQ(copy.count(), 1);
    EXPECT_EQ(copy.at(0).at(0).value<QUuid>(), failed.id);
    ASSERT_EQ(restore.count(), 1);
    EXPECT_EQ(restore.at(0).at(0).value<QUuid>(), archived.id);
}

TEST(InboxCaptureList, PlaceholderWhenEmptyAndSelectionByClick) {
    InboxCaptureList list;
    list.resize(320, 400);
    // Shown at a fixed size so that the rows are laid out and visualRect() gives usable positions.
    list.show();
    EXPECT_TRUE(list.showsPlaceholder());
    const QList<CaptureItem> captures = {capture(CaptureStatus::saved, "one"),
                                         capture(CaptureStatus::failed, "two")};
    list.setCaptures(captures);
    EXPECT_FALSE(list.showsPlaceholder());
    QSignalSpy selection(&list, &InboxCaptureList::selectionChanged);
    QListView *view = list.listView();
    const QRect second = view->visualRect(list.model()->index(1));
    // Reads the latest emission; last() needs a non-empty spy, which is why the count is asserted
    // before each use.
    const auto reported = [&] { return selection.last().at(0).value<std::optional<QUuid>>(); };
    // The point 40 pixels left of the centre is on the row but clear of its retry button, so the
    // click selects.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center() - QPoint(40, 0));
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(reported(), captures.at(1).id);
    EXPECT_EQ(list.selection(), captures.at(1).id);
    // Control-click takes the selection away, and says so.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center() - QPoint(40, 0));
    ASSERT_EQ(selection.count(), 2);
    EXPECT_EQ(reported(), std::nullopt);
    // Selects the second row again, so the secondary click on the first row has a selection it
    // could wrongly change.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center() - QPoint(40, 0));
    ASSERT_EQ(selection.count(), 3);
    EXPECT_EQ(reported(), captures.at(1).id);

    // A secondary click opens the row's menu and leaves the selection alone.
    QSignalSpy menuRequests(view, &QWidget::customContextMenuRequested);
    const QRect first = view->visualRect(list.model()->index(0));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, first.center());
    // QTest::mouseClick sends press and release only. The context menu event normally comes from
    // the platform, so it is sent by hand.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, first.center(),
                                view->viewport()->mapToGlobal(first.center()));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    EXPECT_EQ(list.selection(), captures.at(1).id);
    EXPECT_EQ(menuRequests.count(), 1);
    // An open popup would catch the clicks that follow, so it is closed if the request opened one.
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
    }

    // The retry button of a failed row queues it instead of selecting.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center() - QPoint(40, 0));
    // The selection now sits on the first row, so a retry click that also selected the second row
    // would be noticed.
    ASSERT_EQ(list.selection(), captures.at(0).id);
    const qsizetype selectionsBefore = selection.count();
    QSignalSpy queue(&list, &InboxCaptureList::queueRequested);
    // The position comes from the delegate's own geometry, so the test follows the button if it
    // moves within the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CaptureRowDelegate::retryRect(second).center());
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.at(0).at(0).value<QUuid>(), captures.at(1).id);
    EXPECT_EQ(selection.count(), selectionsBefore);
    EXPECT_EQ(list.selection(), captures.at(0).id);
    // Back to the second row, whose text changes in the next snapshot.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center() - QPoint(40, 0));

    // A refreshed snapshot of the same rows keeps the selection.
    QList<CaptureItem> changed = captures;
    // The id stays the same and only the text differs, so this counts as the same row.
    changed[1].text = QStringLiteral("two, edited");
    list.setCaptures(changed);
    EXPECT_EQ(list.selection(), captures.at(1).id);
    // With its row gone the selection is cleared and the placeholder returns.
    list.setCaptures({});
    EXPECT_TRUE(list.showsPlaceholder());
    EXPECT_EQ(list.selection(), std::nullopt);
}

TEST(CaptureListModel, FollowsTheListRangeByRangeAndKeepsTheSelection) {
    QList<CaptureItem> all;
    for (const char *text : {"a", "b", "c", "d", "e", "f"}) {
        all.append(capture(CaptureStatus::saved, QString::fromLatin1(text)));
    }
    // Turns letters into captures: "bd" gives items 1 and 3. The same letter yields the same id in
    // both lists, which lets the model recognise a row that stays.
    const auto pick = [&](const char *letters) {
        QList<CaptureItem> picked;
        for (const char *letter = letters; *letter; ++letter) {
            picked.append(all.at(*letter - 'a'));
        }
        return picked;
    };
    struct Case {
        const char *from;
        const char *to;
        bool resets; // never: a moved row is taken out and put back
    };
    // Covers removing, inserting, both at once, empty lists, an unchanged order and moved rows.
    // For example "abc" to "bcef" takes out the first row and appends two.
    const Case cases[] = {
        {"abcdef", "bd", false},     {"bd", "abcdef", false}, {"abc", "bcef", false},
        {"abcdef", "", false},       {"", "ace", false},      {"ace", "ace", false},
        {"abcdef", "fabdce", false}, {"abc", "cab", false},   {"cab", "d", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        InboxCaptureList list;
        list.resize(320, 400);
        list.show();
        // Attached before the first fill, it checks the model's row signals against its contents
        // and aborts on a mismatch.
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.setCaptures(pick(c.from));
        // The selected idea stays selected while it is listed, whatever moves around it.
        const std::optional<QUuid> selected =
            list.model()->rowCount() > 0
                ? std::optional(list.model()->captureAt(list.model()->rowCount() - 1).id)
                : std::nullopt;
        // Selects the last row. From "bd" to "abcdef" that is d, which stays listed and moves from
        // row 1 to row 3; from "abcdef" to "bd" it is f, which disappears.
        list.setSelection(selected);
        // Both spies start after the first fill and the selection, so they count only what the
        // second list causes.
        QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy selection(&list, &InboxCaptureList::selectionChanged);

        QList<CaptureItem> target = pick(c.to);
        // A changed text under a known id means that even "ace" to "ace" has something to update.
        // The check guards first(), which needs a non-empty list.
        if (!target.isEmpty()) {
            target.first().text += QStringLiteral(" (edited)");
        }
        list.setCaptures(target);
        EXPECT_EQ(list.model()->captures(), target);
        EXPECT_EQ(resets.count(), c.resets ? 1 : 0);
        const bool stillListed = selected && list.model()->rowOf(*selected) >= 0;
        // In "abc" to "cab" the selected c moves from row 2 to row 0 and stays selected; in "cab"
        // to "d" the selected b is gone and the selection is empty.
        EXPECT_EQ(list.selection(), stillListed ? selected : std::nullopt);
        EXPECT_EQ(selection.count(), 0); // a list update is no user selection
    }
}

TEST(CaptureListModel, ManyScatteredChangesStillEndInTheRightRows) {
    QList<CaptureItem> all;
    for (int i = 0; i < 1200; ++i) {
        all.append(capture(CaptureStatus::saved, QString::number(i)));
    }
    // Keeps rows 0, 3, 6 and so on, 400 in all. Going there removes 400 separate pairs of rows,
    // and going back inserts them again, so an offset that slips once would misplace the rows
    // after it.
    QList<CaptureItem> everyThird;
    for (qsizetype i = 0; i < all.size(); i += 3) {
        everyThird.append(all.at(i));
    }
    CaptureListModel model;
    // Also checks the row signals during the updates, which the comparisons of the final lists
    // would not reveal.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setCaptures(all);
    model.setCaptures(everyThird);
    EXPECT_EQ(model.captures(), everyThird);
    model.setCaptures(all);
    EXPECT_EQ(model.captures(), all);
}

TEST(StatusFilterRow, ChipsShowTheSelectionAndReportClicks) {
    StatusFilterRow row;
    QStringList titles;
    for (const auto &option : StatusFilterRow::options()) {
        titles.append(option.title);
    }
    EXPECT_EQ(titles, (QStringList{"All", "Draft", "Queued", "Saved", "Archived"}));
    // No status stands for "All", the first chip.
    row.setSelection(std::nullopt);
    EXPECT_TRUE(row.chips().at(0)->isSelected());
    // The filter has no chip for failed, so the selection matches none of them and all must be
    // off.
    row.setSelection(CaptureStatus::failed);
    for (auto *chip : row.chips()) {
        EXPECT_FALSE(chip->isSelected());
    }
    QSignalSpy requested(&row, &StatusFilterRow::selectionRequested);
    row.chips().at(2)->click();
    row.chips().at(0)->click();
    ASSERT_EQ(requested.count(), 2);
    // The third chip reports queued, and "All" reports an empty optional instead of a status.
    EXPECT_EQ(requested.at(0).at(0).value<std::optional<CaptureStatus>>(), CaptureStatus::queued);
    EXPECT_EQ(requested.at(1).at(0).value<std::optional<CaptureStatus>>(), std::nullopt);
}

// Rows keep their laid-out texts between paints: a row must still be drawn afresh once what
// it shows changed, exactly as a delegate that never saw it draws it.
TEST(CaptureRowDelegate, RedrawsARowWhoseTextsWidthOrFontChanged) {
    CaptureItem base =
        capture(CaptureStatus::saved, QStringLiteral("Tidy the release notes and check every item"));
    // A fixed time keeps the painted date the same on all runs, and adding 40 days to 4 March
    // gives 13 April, a visibly different one.
    base.updatedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30), QTimeZone::utc());
    struct Case {
        const char *name;
        std::function<void(CaptureItem &)> change;
        int widthBefore;
        int widthAfter;
        qreal fontScale; // of the application font, once the row was drawn
    };
    // The first four rows change the item at a constant width and font. The last two leave the
    // item alone and change only the width or the font size.
    const Case cases[] = {
        {"text",
         [](CaptureItem &c) { c.text = QStringLiteral("Write the migration guide for item storage"); }, 420,
         420, 1},
        {"time", [](CaptureItem &c) { c.updatedAt = c.updatedAt.addDays(40); }, 420, 420, 1},
        {"route", [](CaptureItem &c) { c.sourceTitle = QStringLiteral("Release train"); }, 420, 420, 1},
        {"status", [](CaptureItem &c) { c.status = CaptureStatus::queued; }, 420, 420, 1},
        {"width", [](CaptureItem &) {}, 420, 260, 1},
        {"font", [](CaptureItem &) {}, 420, 420, 1.3},
    };
    const QFont applicationFont = QApplication::font();
    // Paints one row onto a white image. The model is new on each call, so the delegate alone
    // carries anything over from one drawing to the next.
    const auto draw = [](CaptureRowDelegate &delegate, const CaptureItem &item, int width) {
        CaptureListModel model;
        model.setCaptures({item});
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, CaptureRowDelegate::rowHeight());
        option.palette = QApplication::palette();
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0));
        // The painter has to finish before the image it draws on is returned.
        painter.end();
        return image;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureItem changed = base;
        c.change(changed);
        CaptureRowDelegate seen;
        // The picture is discarded; this call is here so that the delegate has already laid out
        // the unchanged row.
        draw(seen, base, c.widthBefore);
        QFont font = applicationFont;
        font.setPointSizeF(applicationFont.pointSizeF() * c.fontScale);
        // The drawing helper puts no font into the style option, so the size is changed on the
        // application. A scale of 1 leaves it as it was.
        QApplication::setFont(font);
        const QImage redrawn = draw(seen, changed, c.widthAfter);
        CaptureRowDelegate fresh;
        // Same item, width and font, but a delegate with nothing kept from before: this is the
        // reference picture.
        const QImage expected = draw(fresh, changed, c.widthAfter);
        // Guards against an empty check: if the old and new item looked alike, stale texts would
        // pass unnoticed. The width and font cases leave the item equal to the base and skip this.
        if (!(changed == base)) {
            CaptureRowDelegate old;
            ASSERT_TRUE(draw(old, base, c.widthAfter) != expected) << "the change shows nothing new";
        }
        // Put back before the final comparison, so the next case starts from the original font
        // whether or not this one matches.
        QApplication::setFont(applicationFont);
        // Compares the images pixel by pixel, so a single text left over from the first drawing is
        // enough to fail.
        EXPECT_TRUE(redrawn == expected);
    }
}
