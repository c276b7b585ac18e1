/*
 * Checks how text is laid out into a limited number of lines, first as a bare layout and then
 * through the label that displays it. The table test compares line count, cut flag and shown text,
 * then measures each shown line by itself against the width. Expected heights are summed from the
 * measured height of each line, because a fallback font for Chinese can need more room than the
 * interface font's metrics report.
 */
#include "design/brisklet_fonts.h"
#include "design/line_limited_label.h"
#include "design/line_limited_text.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

const QChar ellipsis(0x2026);

} // namespace

TEST(LineLimitedText, KeepsLineBreaksAndCutsAtTheLineLimitWithAnEllipsis) {
    const QFont font = briskletFont(BriskletTextStyle::callout);
    const QFontMetricsF metrics(font);
    const QString twoLines = QStringLiteral("Zeile eins: Äpfel\nZeile zwei: Öl & Essig");
    const QString longTitle =
        QStringLiteral("Refactor the session loader so that it reads every project folder once and caches "
                       "the titles it found for the next start");
    struct Case {
        const char *name;
        QString text;
        qreal width;
        int maximumLines;
        QString shown; // empty: not checked exactly
        int lines;
        bool cut;
    };
    // A line break alone can force a cut: with one line allowed, "Zeile zwei" is dropped although
    // the width would do, and "…" directly follows "Äpfel".
    const Case cases[] = {
        {"break, room for both lines", twoLines, 400, 2, twoLines, 2, false},
        {"break, one line allowed", twoLines, 400, 1, QStringLiteral("Zeile eins: Äpfel") + ellipsis, 1,
         true},
        {"three lines into two", QStringLiteral("eins\nzwei\ndrei"), 400, 2,
         QStringLiteral("eins\nzwei") + ellipsis, 2, true},
        {"long title without a break", longTitle, 180, 2, QString(), 2, true},
        {"long title, another width", longTitle, 190, 2, QString(), 2, true},
        {"short title", QStringLiteral("Fix the parser"), 180, 2, QStringLiteral("Fix the parser"), 1, false},
        {"Chinese with a break", QStringLiteral("修复登录页面\n再检查一次"), 400, 1,
         QStringLiteral("修复登录页面") + ellipsis, 1, true},
    };
    for (const Case &c : cases) {
        const LineLimitedText laid(c.text, font, c.width, c.maximumLines);
        EXPECT_EQ(laid.lineCount(), c.lines) << c.name;
        EXPECT_LE(laid.lineCount(), c.maximumLines) << c.name;
        EXPECT_EQ(laid.isCut(), c.cut) << c.name;
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(laid.shownText(), c.shown) << c.name;
        }
        // Wrapped lines come back separated by "\n", so the split yields the lines as drawn. The
        // last one ends in "…" exactly when something was left out.
        const QStringList lines = laid.shownText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), laid.lineCount()) << c.name;
        EXPECT_EQ(lines.last().endsWith(ellipsis), c.cut) << c.name;
        qreal height = 0;
        for (const QString &line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << c.name << ": " << line.toStdString();
            height += measuredLineHeight(line, font);
        }
        // Drawn as exactly these lines: nothing wraps again, not even the "…".
        EXPECT_DOUBLE_EQ(laid.size().height(), height) << c.name;
    }
}

TEST(LineLimitedText, AChineseLineIsAsTallAsTheFontThatDrawsIt) {
    const QFont font = briskletFont(BriskletTextStyle::callout);
    const QString chinese = QStringLiteral("修复登录页面的布局");
    const LineLimitedText one(chinese, font, 400, 2);
    EXPECT_EQ(one.lineCount(), 1);
    EXPECT_DOUBLE_EQ(one.size().height(), measuredLineHeight(chinese, font));
    // The fallback font reaches further than the interface font's own metrics say.
    EXPECT_GE(one.size().height(), QFontMetricsF(font).height());

    const LineLimitedText two(chinese + QStringLiteral("\n第二行"), font, 400, 2);
    EXPECT_EQ(two.lineCount(), 2);
    // Both lines are Chinese, so the second is as tall as the first and no extra leading is added
    // between them.
    EXPECT_DOUBLE_EQ(two.size().height(), 2 * measuredLineHeight(chinese, font));
}

TEST(LineLimitedLabel, ShowsAtMostItsLinesAndIsAsTallAsThem) {
    LineLimitedLabel label(2);
    label.setFont(briskletSystemFont(20, QFont::DemiBold));
    const QString title =
        QStringLiteral("把收件箱的三栏布局改成可以拖动分隔条调整宽度，并记住每个窗口上次的宽度和位置");
    label.setFullText(title);
    // The height is asked for at the same width that is set, so the label has room for exactly its
    // two lines.
    label.resize(260, label.heightForWidth(260));
    label.show();

    const QStringList lines = label.text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(ellipsis)) << lines.last().toStdString();
    EXPECT_EQ(label.fullText(), title);
    qreal height = 0;
    for (const QString &line : lines) {
        height += measuredLineHeight(line, label.font());
    }
    // A label's height is in whole pixels, so the fractional sum is rounded up: two lines of 27.2
    // make 54.4 and give 55.
    EXPECT_EQ(label.heightForWidth(260), qCeil(height));

    // Wider, the whole title fits on fewer lines.
    label.resize(2000, label.heightForWidth(2000));
    EXPECT_EQ(label.text(), title);
}
