/*
 * Checks that a save through QSaveFile puts the new contents in place when they are complete and
 * otherwise leaves the earlier file as it was. Each case writes an earlier file, saves over it,
 * and then looks at both the result and what else lies in the folder.
 */
#include "platform/commit_complete.h"

#include "support/no_file_growth.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(CommitComplete, ReplacesTheFileOnlyWhenEveryByteWrittenIsInIt) {
    struct Case {
        const char *label;
        bool full;
        // What the caller says it wrote, beside the bytes it did write.
        qint64 extraClaimed;
        bool committed;
    };
    const Case cases[] = {
        {"room for the bytes", false, 0, true},
        // The few bytes wait in Qt's buffer until the end, where the write is refused.
        {"full disk", true, 0, false},
        {"fewer bytes in the file than written", false, 1, false},
    };
    const QByteArray bytes = "new contents";
    for (const Case &test : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file"));
        {
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier contents");
        }
        bool committed = false;
        {
            // Declared before the QSaveFile so that it outlasts it, and confined to this block so
            // that it is gone before the checks below.
            std::optional<NoFileGrowth> full;
            if (test.full) {
                full.emplace();
            }
            QSaveFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << test.label;
            ASSERT_EQ(file.write(bytes), bytes.size()) << test.label;
            // The new contents are 12 bytes. The last case claims 12 + 1 = 13, so the size does
            // not match and the commit must be refused.
            committed = commitComplete(file, bytes.size() + test.extraClaimed);
        }
        EXPECT_EQ(committed, test.committed) << test.label;
        QFile result(path);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << test.label;
        EXPECT_EQ(result.readAll(), test.committed ? bytes : QByteArray("earlier contents")) << test.label;
        // Hidden files are included so that a temporary file left by a refused commit would be
        // seen.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("file")})
            << test.label;
    }
}

} // namespace
