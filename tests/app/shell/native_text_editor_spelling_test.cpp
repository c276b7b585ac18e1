/*
 * Types into a shown NativeTextEditor and checks its spelling help: underlines, menu suggestions
 * and the automatic correction of swapped letters, then its find bar. The fixture hands the editor
 * a dictionary up front, so a word is judged as soon as it is finished. Text put in with
 * setBoundText() is underlined but not corrected, while typed text may be corrected, which is why
 * tests choose one way or the other. One test outside the fixture lets the editor load the
 * dictionary by itself, and the find test builds its own window because it depends on focus.
 */
#include "platform/spell_dictionary.h"
#include "shell/editor_find_bar.h"
#include "shell/native_text_editor.h"
#include "shell/spelling_highlighter.h"

#include "support/run_task.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

class NativeTextEditorSpelling : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(SpellDictionary::standard(), nullptr) << "scripts/install-deps installs hunspell-en-us";
        // Given directly, so that no test has to wait for the editor's own loading. If the
        // assertion above fails, GoogleTest skips the test body.
        editor.setSpellDictionary(SpellDictionary::standard());
        editor.resize(480, 240);
        editor.show();
    }

    // The underlined words of the first block.
    QStringList underlined(int blockNumber = 0) const {
        const QTextBlock block = editor.document()->findBlockByNumber(blockNumber);
        QStringList words;
        // A syntax highlighter puts its formats on the block's layout, not into the document's
        // character formats, so the underlines have to be read here.
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) {
                words.append(block.text().mid(range.start, range.length));
            }
        }
        return words;
    }

    // Text as an input method hands it over.
    void commit(const QString &text) {
        // Used for Chinese characters, which come from an input method and not from single keys.
        // sendEvent() delivers at once, so the text is in place on return.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(&editor, &event);
    }

    // The point of the caret in front of the character at `position`, in viewport coordinates. For
    // "we recieve it", 5 lies inside "recieve" and 1 inside "we".
    QPoint pointOf(int position) {
        QTextCursor cursor(editor.document());
        cursor.setPosition(position);
        return editor.cursorRect(cursor).center();
    }

    NativeTextEditor editor;
};

TEST_F(NativeTextEditorSpelling, UnderlinesMisspeltEnglishWordsOnly) {
    // Only the two plain English words count: the Chinese run, the word in backticks and the file
    // path are all left alone.
    editor.setBoundText(QStringLiteral("Please recieve the pakage \u4fee\u590d\u8fd9\u4e2a\u95ee\u9898 and "
                                       "`sttus` src/fooo.cpp"));
    EXPECT_EQ(underlined(), (QStringList{QStringLiteral("recieve"), QStringLiteral("pakage")}));

    // A Chinese paragraph, Chinese with English terms, and fenced code: nothing is underlined.
    editor.setBoundText(
        QStringLiteral("\u6211\u4eec\u660e\u5929\u518d\u8ba8\u8bba\u8fd9\u4e2a\u65b9\u6848\u3002\n"
                       "\u7528Pythn\u5199\u811a\u672c\n```\nteh wrogn\n```\nteh"));
    EXPECT_TRUE(underlined(0).isEmpty());
    EXPECT_TRUE(underlined(1).isEmpty());
    EXPECT_TRUE(underlined(3).isEmpty());
    EXPECT_EQ(underlined(5), QStringList{QStringLiteral("teh")}); // after the fence closes

    // Only the changed block is checked again, and a fixed word loses its underline.
    editor.setBoundText(
        QStringLiteral("\u6211\u4eec\u660e\u5929\u518d\u8ba8\u8bba\u8fd9\u4e2a\u65b9\u6848\u3002\n"
                       "\u7528Pythn\u5199\u811a\u672c\n```\nteh wrogn\n```\nthe"));
    EXPECT_TRUE(underlined(5).isEmpty());
}

TEST_F(NativeTextEditorSpelling, AWordIsJudgedOnceItIsLeft) {
    // Capitalised on purpose: a lower-case "recieve" would be corrected at the space and leave no
    // underline to look at.
    QTest::keyClicks(&editor, QStringLiteral("Recieve"));
    EXPECT_TRUE(underlined().isEmpty()); // still being typed
    QTest::keyClick(&editor, Qt::Key_Space);
    EXPECT_EQ(underlined(), QStringList{QStringLiteral("Recieve")});
    QTest::keyClicks(&editor, QStringLiteral("Pakage"));
    EXPECT_EQ(underlined(), QStringList{QStringLiteral("Recieve")});
    // The caret goes from 14 to 13 and is still inside "Pakage", so moving it without an edit is
    // enough to have the word judged.
    QTest::keyClick(&editor, Qt::Key_Left); // leaving it by the arrow keys
    EXPECT_EQ(underlined(), (QStringList{QStringLiteral("Recieve"), QStringLiteral("Pakage")}));
}

TEST_F(NativeTextEditorSpelling, ContextMenuOffersSuggestionsThatReplaceTheWord) {
    editor.setBoundText(QStringLiteral("we recieve it"));
    // The caller owns the menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(editor.createContextMenuAt(pointOf(5)));
    const QList<QAction *> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    // Suggestions stand before the standard entries, so the first action is the best guess.
    EXPECT_EQ(actions.first()->text(), QStringLiteral("receive"));
    actions.first()->trigger();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("we receive it"));
    EXPECT_EQ(editor.boundText(), QStringLiteral("we receive it"));
    // The replacement is an ordinary edit: it reached boundText() above, and a single undo takes
    // it back.
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("we recieve it"));

    // A correct word gets the standard menu only.
    std::unique_ptr<QMenu> plain(editor.createContextMenuAt(pointOf(1)));
    for (QAction *action : plain->actions()) {
        EXPECT_NE(action->text(), QStringLiteral("receive"));
    }
}

TEST_F(NativeTextEditorSpelling, CorrectsAFinishedLowerCaseWordAndOneUndoRestoresIt) {
    QTest::keyClicks(&editor, QStringLiteral("fix teh "));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("fix the "));
    // Undo takes back the correction but not the space typed after the word. The restored word is
    // then underlined and not corrected a second time.
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("fix teh "));
    EXPECT_EQ(underlined(), QStringList{QStringLiteral("teh")});

    // Names, code and Chinese are never corrected.
    editor.clear();
    // Three reasons to leave a word alone: a capital letter, backticks and an underscore joining
    // it to another part.
    QTest::keyClicks(&editor, QStringLiteral("Kubernets `teh` foo_teh "));
    // Builds a "teh" with Chinese directly on both sides, which stays as typed. The next one
    // stands alone, and Return finishes it just as a space would.
    commit(QStringLiteral("\u7528"));
    QTest::keyClicks(&editor, QStringLiteral("teh"));
    commit(QStringLiteral("\u5199"));
    QTest::keyClicks(&editor, QStringLiteral(" teh"));
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Kubernets `teh` foo_teh \u7528teh\u5199 the\n"));
}

TEST_F(NativeTextEditorSpelling, OnlyAnUnambiguousSwapOfLettersIsCorrected) {
    struct Case {
        QString typed;
        QString corrected; // the word itself when it must stay
        QString guess;     // one guess its menu must offer
    };
    const QList<Case> cases{
        {QStringLiteral("teh"), QStringLiteral("the"), {}},
        {QStringLiteral("recieve"), QStringLiteral("receive"), {}},
        // The dictionary's first guesses, "brawn" and "dress", are not what was meant.
        {QStringLiteral("brwn"), QStringLiteral("brwn"), QStringLiteral("brown")},
        {QStringLiteral("adress"), QStringLiteral("adress"), QStringLiteral("address")},
        // Two swaps make words ("weird", "wired"): no single obvious fix.
        {QStringLiteral("wierd"), QStringLiteral("wierd"), QStringLiteral("weird")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        editor.clear();
        // The leading "a " puts the word at position 2, so pointOf(3) below falls inside it; "
        // here" finishes the word.
        QTest::keyClicks(&editor, QStringLiteral("a ") + c.typed + QStringLiteral(" here"));
        EXPECT_EQ(editor.toPlainText(), QStringLiteral("a ") + c.corrected + QStringLiteral(" here"));
        // An empty guess marks the corrected cases; they leave no misspelt word and so need no
        // menu.
        if (c.guess.isEmpty()) {
            EXPECT_TRUE(underlined().isEmpty());
            continue;
        }
        EXPECT_EQ(underlined(), QStringList{c.typed});
        std::unique_ptr<QMenu> menu(editor.createContextMenuAt(pointOf(3)));
        QStringList offered;
        for (const QAction *action : menu->actions()) {
            offered.append(action->text());
        }
        EXPECT_TRUE(offered.contains(c.guess)) << offered.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(NativeTextEditorSpelling, AWordIsCorrectedOnlyOnceFinished) {
    QTest::keyClicks(&editor, QStringLiteral("a teh"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a teh")); // still being typed
    // One more letter turns it into another word, which is why the editor must not act on "teh"
    // before something ends it.
    QTest::keyClicks(&editor, QStringLiteral("s"));
    QTest::keyClick(&editor, Qt::Key_Space);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a tehs ")); // no swap makes a word of "tehs"

    // Typing on after a finished word keeps its correction, and the punctuation that ends it counts.
    editor.clear();
    // "teh" is corrected at its space and typing goes on behind it; "taht" stays open until the
    // full stop arrives.
    QTest::keyClicks(&editor, QStringLiteral("teh cat sat, taht"));
    QTest::keyClick(&editor, Qt::Key_Period);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("the cat sat, that."));
}

TEST(NativeTextEditorDictionary, LoadsTheInstalledDictionaryOnceThereIsTextToCheck) {
    NativeTextEditor editor;
    editor.resize(480, 240);
    editor.show();
    // Gives a load begun by merely showing the editor the chance to happen, so that the null below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.spellingHighlighter()->dictionary(), nullptr); // an empty composer needs none

    // The word is finished before the dictionary is there, so it is not corrected; once loaded,
    // the dictionary must still be applied to text already typed.
    QTest::keyClicks(&editor, QStringLiteral("we recieve "));
    ASSERT_TRUE(waitUntil([&] { return editor.spellingHighlighter()->dictionary() != nullptr; }, 30000));
    EXPECT_EQ(editor.spellingHighlighter()->dictionary(), SpellDictionary::standard().get());
    const QTextBlock block = editor.document()->firstBlock();
    QStringList underlined;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) {
            underlined.append(block.text().mid(range.start, range.length));
        }
    }
    EXPECT_EQ(underlined, QStringList{QStringLiteral("recieve")});
}

TEST_F(NativeTextEditorSpelling, WithoutADictionarySpellingIsOff) {
    // Files that can't be opened give null, and null is also what switches spelling off in the
    // editor: no correction and no underline, with the menu still usable.
    EXPECT_EQ(
        SpellDictionary::open(QStringLiteral("/nonexistent/xx.aff"), QStringLiteral("/nonexistent/xx.dic")),
        nullptr);
    editor.setSpellDictionary(nullptr);
    QTest::keyClicks(&editor, QStringLiteral("teh recieve "));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("teh recieve "));
    EXPECT_TRUE(underlined().isEmpty());
    std::unique_ptr<QMenu> menu(editor.createContextMenuAt(pointOf(1)));
    EXPECT_FALSE(menu->actions().isEmpty()); // the standard entries
}

TEST_F(NativeTextEditorSpelling, CtrlFFindsForwardAndBackAndEscapeCloses) {
    QWidget window;
    // Owned by the window. Focus checks need an active window, so the test waits for that before
    // it presses keys.
    auto *inWindow = new NativeTextEditor(&window);
    inWindow->resize(400, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    inWindow->setBoundText(QStringLiteral("one Two\nthree two\ntwo"));
    inWindow->setFocus();

    QTest::keyClick(inWindow, Qt::Key_F, Qt::ControlModifier);
    EditorFindBar *bar = inWindow->findBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(waitUntil([&] { return bar->field()->hasFocus(); }));
    // The bar lies along the bottom edge and the viewport ends above it, so it covers no text.
    EXPECT_EQ(bar->geometry().bottom(), inWindow->contentsRect().bottom());
    EXPECT_LE(inWindow->viewport()->geometry().bottom(), bar->geometry().top());

    // The matches start at 4, 14 and 18. Each further letter must keep the match at 4; searching
    // on from the current selection would have moved it to a later one.
    QTest::keyClicks(bar->field(), QStringLiteral("two")); // found as it is typed, case ignored
    EXPECT_EQ(inWindow->textCursor().selectionStart(), 4);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(inWindow->textCursor().selectionStart(), 14);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(inWindow->textCursor().selectionStart(), 18);
    QTest::keyClick(bar->field(), Qt::Key_Return); // wraps round
    EXPECT_EQ(inWindow->textCursor().selectionStart(), 4);
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier); // and back
    EXPECT_EQ(inWindow->textCursor().selectionStart(), 18);
    EXPECT_EQ(inWindow->textCursor().selectedText(), QStringLiteral("two"));

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(waitUntil([&] { return inWindow->hasFocus(); }));
    EXPECT_EQ(inWindow->toPlainText(), QStringLiteral("one Two\nthree two\ntwo")); // finding changes nothing
}

} // namespace
