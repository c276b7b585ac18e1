/*
 * Checks that a label too narrow for its text shows a shortened copy ending in "…", while the full
 * text and a zero minimum width remain.
 */
#include "design/elided_label.h"

#include <gtest/gtest.h>

TEST(ElidedLabel, EndsInAnEllipsisOnlyWhenTheTextDoesNotFit) {
    ElidedLabel label;
    const QString message = QStringLiteral("Queued for the next turn of the target Codex task.");
    label.setText(message);

    // Ten pixels more than the measured text, so nothing needs cutting.
    label.resize(label.fontMetrics().horizontalAdvance(message) + 10, 20);
    EXPECT_EQ(label.shownText(), message);

    label.resize(120, 20);
    const QString shown = label.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 120);
    EXPECT_EQ(label.text(), message); // the whole text stays for accessibility and copying
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
}
