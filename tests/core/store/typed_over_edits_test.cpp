/*
 * Checks the record of edits that were typed over a text the store no longer held when they were
 * saved. noteEdit takes the text before the save, the text after it and the text typed over;
 * over() then reports the last of these for as long as the idea still holds the edit's result.
 * Records live in the settings, so they outlast the object.
 */
#include "store/typed_over_edits.h"

#include "support/temp_settings.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

const QUuid idea = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));

// The texts ideas hold in the store, as the edits look them up.
struct Texts {
    QHash<QUuid, QString> byID;
    std::optional<QString> operator()(const QUuid &id) const {
        return byID.contains(id) ? std::optional(byID.value(id)) : std::nullopt;
    }
};

} // namespace

// In step two the store holds "from elsewhere" but the typing began over "a", so "a" is recorded.
// Step three looks ordinary, yet its before text is the result of step two, so "a" stays. Step
// four starts from a text that is neither, and the record goes.
TEST(TypedOverEdits, KeepTheTextTheTypingBeganOverUntilTheEditIsReplaced) {
    struct Step {
        const char *name;
        QString before;
        QString after;
        QString over;
        std::optional<QString> expectedOver;
    };
    // One typing, saved in steps.
    const Step steps[] = {
        {"typed over the shown text: an ordinary edit", "shown", "a", "shown", std::nullopt},
        {"a pass changed the text under the typing", "from elsewhere", "typed", "a", "a"},
        {"the same typing saved again", "typed", "typed more", "typed", "a"},
        {"a new typing over what it shows", "from elsewhere again", "new", "from elsewhere again",
         std::nullopt},
    };
    TempSettings settings;
    TypedOverEdits edits(settings.defaults());
    Texts texts;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        edits.noteEdit(idea, step.before, step.after, step.over);
        // The store text must follow each noteEdit, because over() reports an edit only while the
        // idea holds its result.
        texts.byID[idea] = step.after;
        EXPECT_EQ(edits.over(texts).value(idea), step.expectedOver.value_or(QString()));
        // value() gives an empty string for a missing id, so only contains() tells no record from
        // an empty one.
        EXPECT_EQ(edits.over(texts).contains(idea), step.expectedOver.has_value());
    }
}

TEST(TypedOverEdits, OutliveARestartAndAreForgottenOnceTheIdeaHoldsAnotherText) {
    TempSettings settings;
    Texts texts;
    texts.byID[idea] = QStringLiteral("typed");
    {
        // The inner scope destroys this object before the next one reads the same settings.
        TypedOverEdits edits(settings.defaults());
        edits.noteEdit(idea, QStringLiteral("from elsewhere"), QStringLiteral("typed"),
                       QStringLiteral("shown"));
    }
    TypedOverEdits reopened(settings.defaults());
    EXPECT_EQ(reopened.over(texts), (QHash<QUuid, QString>{{idea, QStringLiteral("shown")}}));

    // Another text in the idea: the edit is gone for good, also if the text comes back.
    texts.byID[idea] = QStringLiteral("replaced");
    EXPECT_TRUE(reopened.over(texts).isEmpty());
    // over() already leaves the edit out while the texts differ, but a record still kept would
    // match again once "typed" returns. forgetReplaced drops it, and with the last record gone the
    // settings key goes too.
    reopened.forgetReplaced(texts);
    EXPECT_FALSE(settings.defaults().contains(QStringLiteral("syncTypedOverEdits")));
    texts.byID[idea] = QStringLiteral("typed");
    EXPECT_TRUE(reopened.over(texts).isEmpty());
    EXPECT_TRUE(TypedOverEdits(settings.defaults()).over(texts).isEmpty());
}
