/*
 * Checks that clipboard contents can be remembered, replaced by text and put back across several
 * formats, and that clearing leaves nothing.
 */
#include "platform/pasteboard.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardPasteboard, WritesTextAndPutsEarlierContentsBack) {
    ClipboardPasteboard pasteboard;
    const QList<PasteboardItem> earlier{
        {QStringLiteral("text/plain"), QByteArrayLiteral("earlier")},
        {QStringLiteral("application/x-test"), QByteArrayLiteral("\x01\x02")}};
    ASSERT_TRUE(pasteboard.writeItems(earlier));
    const auto remembered = pasteboard.items();
    ASSERT_TRUE(remembered.has_value());

    ASSERT_TRUE(pasteboard.writeString(QStringLiteral("\n idea \n")));
    const auto afterWrite = pasteboard.items();
    ASSERT_TRUE(afterWrite.has_value());
    // Surrounding newlines and spaces must survive the write untrimmed.
    EXPECT_TRUE(
        afterWrite->contains(PasteboardItem{QStringLiteral("text/plain"), QByteArrayLiteral("\n idea \n")}));

    ASSERT_TRUE(pasteboard.writeItems(*remembered));
    const auto restored = pasteboard.items();
    ASSERT_TRUE(restored.has_value());
    // Looks for each item instead of comparing lists, so extra formats or another order do not
    // matter.
    for (const PasteboardItem &item : earlier) {
        EXPECT_TRUE(restored->contains(item)) << item.format.toStdString();
    }

    pasteboard.clear();
    // The fallback list holds one default item, so a failed read counts as not empty and fails the
    // check.
    EXPECT_TRUE(pasteboard.items().value_or(QList<PasteboardItem>{{}}).isEmpty());
}

} // namespace
