/*
 * Sends keys, input method events and outside text updates to a shown NativeTextEditor and checks
 * its text, its selection and the commands it runs. The fixture's callbacks write into a shared
 * log the name of each command together with boundText() at that moment, so a test can tell
 * whether an edit was published before the command ran. Text goes two ways: typing is announced
 * through boundTextEdited, while setBoundText() brings in the caller's text without an echo. Key
 * commands and selection updates are tables run by parameterised suites; the other tests cover
 * substitutions, code, composition and focus.
 */
#include "shell/native_text_editor.h"

#include "support/run_task.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The two lists grow together: entry i of boundTextAtCall is the text the command calls[i] would
// have worked with.
struct CommandLog {
    QStringList calls;
    QStringList boundTextAtCall;
};

class NativeTextEditorTest : public testing::Test {
protected:
    void SetUp() override {
        editor.setOnSave([this] { record(QStringLiteral("save")); });
        editor.setOnQueue([this] { record(QStringLiteral("queue")); });
        editor.setOnNewCapture([this] { record(QStringLiteral("new")); });
        editor.setOnCancel([this] { record(QStringLiteral("cancel")); });
        editor.resize(400, 200);
        editor.show();
    }

    void record(const QString &name) {
        log.calls.append(name);
        log.boundTextAtCall.append(editor.boundText());
    }

    // The anchor is set first, because a plain setPosition() moves both ends; KeepAnchor then
    // drags only the caret. Equal values give a bare caret.
    void select(int anchor, int position) {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }

    NativeTextEditor editor;
    CommandLog log;
};

struct KeyCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *expectedCall; // empty: no command
    const char *expectedText; // the editor's text afterwards, starting from "ab"
};

void PrintTo(const KeyCase &c, std::ostream *out) {
    *out << c.name;
}

// Adds the parameter through WithParamInterface, since TestWithParam would bring in a second
// testing::Test base beside the fixture's.
class NativeTextEditorKeys : public NativeTextEditorTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(NativeTextEditorKeys, RunsTheCommandOfTheKey) {
    const KeyCase &c = GetParam();
    editor.setBoundText(QStringLiteral("ab"));
    // Typed text must land behind "ab" to give "ab\n" or "abn"; setting the text does not by
    // itself put the caret there.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, c.key, c.modifiers);
    // Looks at the first character, as an empty C string is still a non-null pointer.
    if (*c.expectedCall) {
        EXPECT_EQ(log.calls, QStringList{QString::fromLatin1(c.expectedCall)});
    } else {
        EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(u',').toStdString();
    }
    EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.expectedText));
}

// Shift changes neither Ctrl+Return nor Ctrl+N, but Alt turns a save into a queue. The keypad's
// Enter is a key of its own that carries KeypadModifier, so that modifier must not spoil the
// match. Alt+Return alone does nothing, not even a line break.
INSTANTIATE_TEST_SUITE_P(
    Keys, NativeTextEditorKeys,
    testing::Values(KeyCase{"CtrlReturnSaves", Qt::Key_Return, Qt::ControlModifier, "save", "ab"},
                    KeyCase{"CtrlKeypadEnterSaves", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier,
                            "save", "ab"},
                    KeyCase{"CtrlShiftReturnSaves", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier,
                            "save", "ab"},
                    KeyCase{"CtrlAltReturnQueues", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier,
                            "queue", "ab"},
                    KeyCase{"CtrlNStartsNewCapture", Qt::Key_N, Qt::ControlModifier, "new", "ab"},
                    KeyCase{"CtrlShiftNStartsNewCapture", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier,
                            "new", "ab"},
                    KeyCase{"EscapeCancels", Qt::Key_Escape, Qt::NoModifier, "cancel", "ab"},
                    KeyCase{"ReturnInsertsLineBreak", Qt::Key_Return, Qt::NoModifier, "", "ab\n"},
                    KeyCase{"AltReturnIsNoCommand", Qt::Key_Return, Qt::AltModifier, "", "ab"},
                    KeyCase{"PlainNTypes", Qt::Key_N, Qt::NoModifier, "", "abn"}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST_F(NativeTextEditorTest, CommandKeysWorkInAReadOnlyEditorAndWithoutCallbacks) {
    // Read-only stops edits, not commands, so saving must still work.
    editor.setEditingEnabled(false);
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("save")});

    // No callbacks are set here: the keys have nothing to call but must still not fall through to
    // the text.
    NativeTextEditor bare;
    bare.setBoundText(QStringLiteral("x"));
    QTest::keyClick(&bare, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&bare, Qt::Key_Escape);
    EXPECT_EQ(bare.toPlainText(), QStringLiteral("x")); // consumed, no line break
}

TEST_F(NativeTextEditorTest, TypingPublishesEveryEditAndMakesQuotesAndDashesTypographic) {
    QSignalSpy edits(&editor, &NativeTextEditor::boundTextEdited);
    // Covers both kinds of quote, opening and closing, and both dashes: "--" between spaces
    // becomes an en dash, between letters an em dash.
    QTest::keyClicks(&editor, QStringLiteral("\"a\" -- 'b' x--y"));
    const QString expected = QStringLiteral("\u201Ca\u201D \u2013 \u2018b\u2019 x\u2014y");
    EXPECT_EQ(editor.toPlainText(), expected);
    EXPECT_EQ(editor.boundText(), expected);
    ASSERT_FALSE(edits.isEmpty());
    EXPECT_EQ(edits.last().at(0).toString(), expected);
    // Neighbouring signals must differ: a key that also triggers a substitution may publish twice,
    // but not the same text twice.
    for (qsizetype i = 1; i < edits.size(); ++i) {
        EXPECT_NE(edits.at(i).at(0).toString(), edits.at(i - 1).at(0).toString()) << "edit " << i;
    }

    // The caller writing the same text back is no edit.
    const qsizetype published = edits.size();
    editor.setBoundText(expected);
    EXPECT_EQ(edits.size(), published);
}

TEST_F(NativeTextEditorTest, OneUndoTakesBackEachSubstitution) {
    struct Case {
        const char *typed;
        const char *substituted;
        const char *afterUndo;
    };
    // Undo takes back the substitution and keeps what was typed. A dash is settled by the
    // character after it: "a--" waits for the "b", and undoing still leaves that "b" in "a--b".
    const Case cases[] = {
        {"say \"", "say \u201C", "say \""},
        {"it'", "it\u2019", "it'"},
        {"a--b", "a\u2014b", "a--b"},
        {"one -- ", "one \u2013 ", "one -- "},
    };
    for (const Case &c : cases) {
        editor.clear();
        QTest::keyClicks(&editor, QString::fromUtf8(c.typed));
        EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.substituted)) << c.typed;
        editor.undo();
        EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.afterUndo)) << c.typed;
    }
}

TEST_F(NativeTextEditorTest, CodeIsTypedAsItIs) {
    // The quotes and dashes between the backticks stay plain. So does "--force" outside them, with
    // a space before the dashes and a letter right after.
    QTest::keyClicks(&editor, QStringLiteral("run `grep \"a--b\" x` then --force"));
    QTest::keyClick(&editor, Qt::Key_Return);
    // The fence is never closed, so the line after it counts as code while it is being typed.
    QTest::keyClicks(&editor, QStringLiteral("```"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("echo \"teh\" -- 'x'"));
    EXPECT_EQ(editor.toPlainText(),
              QStringLiteral("run `grep \"a--b\" x` then --force\n```\necho \"teh\" -- 'x'"));
}

// Positions before and after an outside update. Anchor and position are kept apart so that the
// direction of the selection is checked too.
struct SelectionCase {
    const char *name;
    const char *before;
    int anchor;
    int position;
    const char *after;
    int expectedAnchor;
    int expectedPosition;
};

void PrintTo(const SelectionCase &c, std::ostream *out) {
    *out << c.name;
}

class NativeTextEditorSelection : public NativeTextEditorTest,
                                  public testing::WithParamInterface<SelectionCase> {};

TEST_P(NativeTextEditorSelection, KeepsTheSelectionCutToTheNewText) {
    const SelectionCase &c = GetParam();
    // Created before the first setBoundText(), so the count of 0 at the end covers both calls.
    QSignalSpy edits(&editor, &NativeTextEditor::boundTextEdited);
    editor.setBoundText(QString::fromUtf8(c.before));
    select(c.anchor, c.position);
    editor.setBoundText(QString::fromUtf8(c.after));
    EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.after));
    EXPECT_EQ(editor.textCursor().anchor(), c.expectedAnchor);
    EXPECT_EQ(editor.textCursor().position(), c.expectedPosition);
    EXPECT_EQ(edits.count(), 0); // text set by the caller is not echoed back
}

// Each end is limited to the new length on its own. With "a lo", 4 characters long, the selection
// 2 to 9 becomes 2 to 4; with "ab" the caret at 6 becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Updates, NativeTextEditorSelection,
    testing::Values(SelectionCase{"ClearedAfterSaveLeavesCaretAtStart", "hello", 5, 5, "", 0, 0},
                    SelectionCase{"AppendedTemplateKeepsSelection", "fix bug", 0, 3, "fix bug\nSteps:", 0, 3},
                    SelectionCase{"SelectionPastNewEndIsCut", "a long text", 2, 9, "a lo", 2, 4},
                    SelectionCase{"CaretPastEndMovesToEnd", "abcdef", 6, 6, "ab", 2, 2}),
    [](const testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

TEST_F(NativeTextEditorTest, CompositionHoldsOffOutsideUpdatesAndCommandsCommitItFirst) {
    editor.setBoundText(QStringLiteral("想法"));
    editor.moveCursor(QTextCursor::End);
    // Preedit text is shown by the layout but is not part of the document, which is why
    // toPlainText() below lacks "zhong".
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(&editor, &composing);
    ASSERT_TRUE(editor.hasMarkedText());

    // An outside update during the composition leaves the text alone.
    editor.setBoundText(QStringLiteral("something else"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("想法"));

    // Ctrl+Return keeps the composed characters, publishes them, then saves.
    editor.setBoundText(QStringLiteral("想法"));
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(editor.hasMarkedText());
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("save")});
    // Read inside the save callback: had the command run before the commit, the log would hold the
    // text without "zhong".
    EXPECT_EQ(log.boundTextAtCall, QStringList{QStringLiteral("想法zhong")});
}

TEST_F(NativeTextEditorTest, TakesTheFocusWhenItsWindowBecomesActive) {
    QWidget window;
    QLineEdit *other = nullptr;
    auto *layout = new QVBoxLayout(&window);
    auto *inWindow = new NativeTextEditor;
    // Gives the window another field to hold the focus first, so the editor has to take it over.
    // Both widgets go to the window through its layout, which then owns them.
    layout->addWidget(other = new QLineEdit);
    layout->addWidget(inWindow);
    window.show();
    other->setFocus();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Sent straight to the editor, so the check does not hang on how the platform delivers the
    // activation; the focus may follow later, hence the wait.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(inWindow, &activate);
    EXPECT_TRUE(waitUntil([&] { return inWindow->hasFocus(); }));
}

} // namespace
