/*
 * Drives CodexFallback::copyAndActivate() with a fake pasteboard and a fake workspace, then checks
 * the result, the final pasteboard contents and the number of beeps. The flow under test copies
 * the text first and only then activates or opens Codex; when the copy fails, it tries to put the
 * earlier contents back. Flags on the fakes make single steps fail, and their recorded calls show
 * how far the flow went. The last test maps each result to its notification.
 */
#include "shell/codex_fallback.h"

#include "platform/pasteboard.h"
#include "platform/workspace.h"
#include "support/run_task.h"
#include "support/temp_settings.h"

#include <gtest/gtest.h>

namespace {

// In-memory pasteboard whose three flags make reading, writing text and writing items fail
// independently. A refused write leaves contents untouched, so a pasteboard found empty after a
// failure was emptied by the code under test.
class FakePasteboard : public Pasteboard {
public:
    std::optional<QList<PasteboardItem>> items() override {
        // An unreadable pasteboard gives nullopt, which is distinct from the empty list of a
        // readable one with nothing on it. The failed-write cases depend on that difference.
        if (!readable) {
            return std::nullopt;
        }
        return contents;
    }
    void clear() override { contents.clear(); }
    bool writeString(const QString &text) override {
        if (!acceptsText) {
            return false;
        }
        // Replaces the whole list, so earlier items never survive a successful text write.
        contents = {{QStringLiteral("text/plain"), text.toUtf8()}};
        return true;
    }
    bool writeItems(const QList<PasteboardItem> &items) override {
        if (!acceptsItems) {
            return false;
        }
        contents = items;
        return true;
    }

    QList<PasteboardItem> contents;
    bool readable = true;
    bool acceptsText = true;
    bool acceptsItems = true;
};

// Workspace that answers from preset values and records what it was asked. An empty
// askedIdentifiers means that activation was not attempted, and an empty opened means that no
// launch was.
class FakeWorkspace : public Workspace {
public:
    bool activateRunningApplication(const QStringList &identifiers) override {
        askedIdentifiers = identifiers;
        return running;
    }
    std::optional<QString> applicationLocation(const QStringList &) override { return location; }
    QCoro::Task<bool> openApplication(const QString &path) override {
        // The path is recorded before the outcome is decided, so a failed launch is still listed
        // in opened.
        opened.append(path);
        co_return opens;
    }
    void beep() override { ++beeps; }

    bool running = false;
    std::optional<QString> location;
    bool opens = true;
    QStringList opened;
    QStringList askedIdentifiers;
    int beeps = 0;
};

const QList<PasteboardItem> earlier{{QStringLiteral("text/plain"), QByteArrayLiteral("earlier")}};

// Runs the coroutine to its end so that each test can compare a plain result value.
CodexFallbackResult run(const QString &text, FakePasteboard &pasteboard, FakeWorkspace &workspace) {
    return runTask(CodexFallback::copyAndActivate(text, pasteboard, workspace));
}

TEST(CodexFallback, BlankTextBeepsAndLeavesThePasteboardAlone) {
    FakePasteboard pasteboard;
    pasteboard.contents = earlier;
    FakeWorkspace workspace;
    // Codex counts as running here, so the empty result comes from the blank text alone.
    workspace.running = true;
    EXPECT_EQ(run(QStringLiteral(" \n\t "), pasteboard, workspace), CodexFallbackResult::empty);
    EXPECT_EQ(pasteboard.contents, earlier);
    EXPECT_EQ(workspace.beeps, 1);
}

TEST(CodexFallback, RunningCodexIsActivatedWithTheUntrimmedTextCopied) {
    FakePasteboard pasteboard;
    pasteboard.contents = earlier;
    FakeWorkspace workspace;
    workspace.running = true;
    EXPECT_EQ(run(QStringLiteral("\n idea \n"), pasteboard, workspace),
              CodexFallbackResult::copiedAndActivated);
    // Trimming may decide whether the text is blank, but the copy must keep the surrounding spaces
    // and line breaks.
    EXPECT_EQ(pasteboard.contents, (QList<PasteboardItem>{{QStringLiteral("text/plain"), "\n idea \n"}}));
    EXPECT_TRUE(workspace.askedIdentifiers.contains(QStringLiteral("com.openai.codex")));
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(workspace.beeps, 0);
}

struct OpenCase {
    const char *name;
    std::optional<QString> location;
    bool opens;
    CodexFallbackResult expected;
    int beeps;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const OpenCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexFallbackOpening : public testing::TestWithParam<OpenCase> {};

TEST_P(CodexFallbackOpening, NotRunningCodexIsOpenedFromItsEntry) {
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    workspace.location = GetParam().location;
    workspace.opens = GetParam().opens;
    EXPECT_EQ(run(QStringLiteral("idea"), pasteboard, workspace), GetParam().expected);
    EXPECT_EQ(workspace.beeps, GetParam().beeps);
    // The text stays copied even when opening fails. value(0) yields a default item for an empty
    // list, so a missing copy fails the comparison rather than indexing out of range.
    EXPECT_EQ(pasteboard.contents.value(0).data, QByteArrayLiteral("idea"));
}

// A launch that fails gives no beep, while a missing location gives one, although both return
// copiedButCouldNotOpen. NotInstalled leaves opens true, so its failure can come only from the
// absent location.
INSTANTIATE_TEST_SUITE_P(Cases, CodexFallbackOpening,
                         testing::Values(OpenCase{"Opens", QStringLiteral("/a/codex.desktop"), true,
                                                  CodexFallbackResult::copiedAndActivated, 0},
                                         OpenCase{"OpenFails", QStringLiteral("/a/codex.desktop"), false,
                                                  CodexFallbackResult::copiedButCouldNotOpen, 0},
                                         OpenCase{"NotInstalled", std::nullopt, true,
                                                  CodexFallbackResult::copiedButCouldNotOpen, 1}),
                         [](const testing::TestParamInfo<OpenCase> &info) {
                             return std::string(info.param.name);
                         });

// One refused text write, varied by whether the old contents can be read, whether there were any,
// and whether writing them back is accepted.
struct FailedWriteCase {
    const char *name;
    bool readable;
    bool hadContents;
    bool restores;
    CodexFallbackResult expected;
    bool expectEarlierBack;
};

void PrintTo(const FailedWriteCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexFallbackFailedWrite : public testing::TestWithParam<FailedWriteCase> {};

TEST_P(CodexFallbackFailedWrite, PutsThePreviousContentsBackWhenItCan) {
    const FailedWriteCase &c = GetParam();
    FakePasteboard pasteboard;
    pasteboard.acceptsText = false;
    pasteboard.readable = c.readable;
    pasteboard.acceptsItems = c.restores;
    if (c.hadContents) {
        pasteboard.contents = earlier;
    }
    FakeWorkspace workspace;
    // With Codex marked as running, activation would succeed if it were tried, so the empty
    // identifier list below shows that the flow stopped at the failed copy.
    workspace.running = true;
    EXPECT_EQ(run(QStringLiteral("idea"), pasteboard, workspace), c.expected);
    EXPECT_EQ(pasteboard.contents, c.expectEarlierBack ? earlier : QList<PasteboardItem>{});
    EXPECT_EQ(workspace.beeps, 1);
    EXPECT_TRUE(workspace.askedIdentifiers.isEmpty()); // Codex is not opened
}

// WasEmpty counts as a plain copyFailed because nothing was lost. In RestoreFails the earlier item
// is read, the pasteboard is emptied, the text is refused and so is the restore, which leaves an
// empty list. Unreadable also ends empty: with no snapshot there is nothing to write back, even
// though item writes are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexFallbackFailedWrite,
    testing::Values(FailedWriteCase{"Restored", true, true, true, CodexFallbackResult::copyFailed, true},
                    FailedWriteCase{"WasEmpty", true, false, true, CodexFallbackResult::copyFailed, false},
                    FailedWriteCase{"RestoreFails", true, true, false,
                                    CodexFallbackResult::copyFailedAndClipboardCouldNotBeRestored, false},
                    FailedWriteCase{"Unreadable", false, true, true,
                                    CodexFallbackResult::copyFailedAndClipboardCouldNotBeRestored, false}),
    [](const testing::TestParamInfo<FailedWriteCase> &info) { return std::string(info.param.name); });

TEST(CodexFallback, EachResultHasItsNotificationWithAFreshId) {
    TempSettings settings;
    const struct {
        CodexFallbackResult result;
        WrenNotificationKind kind;
        const char *english;
    } cases[] = {
        {CodexFallbackResult::copiedAndActivated, WrenNotificationKind::success, "Copied and opened Codex."},
        {CodexFallbackResult::empty, WrenNotificationKind::warning, "Nothing to copy."},
        {CodexFallbackResult::copyFailed, WrenNotificationKind::error,
         "Could not copy. Codex was not opened."},
        {CodexFallbackResult::copyFailedAndClipboardCouldNotBeRestored, WrenNotificationKind::error,
         "Could not copy or restore the previous clipboard."},
        {CodexFallbackResult::copiedButCouldNotOpen, WrenNotificationKind::warning,
         "Copied, but could not open Codex."},
    };
    for (const auto &c : cases) {
        const WrenNotification first = notificationFor(c.result);
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.message, QString::fromUtf8(c.english));
        // Two notifications for the same result must have different ids, so an id cannot be
        // derived from the result alone.
        EXPECT_NE(first.id, notificationFor(c.result).id);
    }
}

} // namespace
