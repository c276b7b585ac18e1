// An edit typed over a text that a pass replaced under the typing: it counts as made over the
// text the typing began over, so the other machine's text stays beside it, however the typing
// was saved and whatever happens to the machine before its next pass.
#include "platform/cloud/folder_cloud_account.h"

#include "support/qt_printers.h"
#include "support/sync_device.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

const QString original = QStringLiteral("original");
const QString editedOnB = QStringLiteral("edited on B");
const QString firstSave = QStringLiteral("typed on A");
const QString secondSave = QStringLiteral("typed on A, and more");

enum class Between { nothing, pass, restart };

struct TypingCase {
    const char *name;
    // What happens on A between the first save of the typing and the second one (none
    // when the typing is saved once).
    std::optional<Between> secondSaveAfter;
    // A restarts after the last save, before its next pass.
    bool restartBeforeThePass;
};

void PrintTo(const TypingCase &c, std::ostream *out) {
    *out << c.name;
}

class TwoMachinesOverAFolder : public testing::Test {
protected:
    QTemporaryDir shared;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;

    QString cloudFolder() const { return shared.filePath(QStringLiteral("Sync/Pebblewright")); }

    std::unique_ptr<SyncDevice> makeDevice(quint64 seed) {
        auto device = SyncDevice::overFolder(cloudFolder());
        device->drawRevisionIDs(seed);
        return device;
    }

    // Machines whose revision ids follow the draw, both showing an idea A saved as "original".
    QUuid sharedByBoth(quint64 draw) {
        EXPECT_TRUE(FolderCloudAccount::setUp(cloudFolder()).has_value());
        a = makeDevice(draw * 2);
        b = makeDevice(draw * 2 + 1);
        const QUuid id = a->save(original);
        a->sync();
        b->sync();
        return id;
    }

    // The next draw starts from an empty folder.
    void forgetMachines() {
        a.reset();
        b.reset();
        QDir(cloudFolder()).removeRecursively();
    }

    // As sharedByBoth, the idea edited on B since, and that edit brought by A's last pass: A's
    // store shows B's text.
    QUuid editedOnBAndPassedOnA(quint64 draw) {
        const QUuid id = sharedByBoth(draw);
        EXPECT_TRUE(b->store().updateText(id, editedOnB));
        b->sync();
        a->sync();
        EXPECT_EQ(a->store().sharedIdeas().value(0).text, editedOnB);
        return id;
    }

    void settle() {
        for (int round = 0; round < 8; ++round) {
            const QList<SharedIdea> beforeA = a->ideas();
            const QList<SharedIdea> beforeB = b->ideas();
            a->sync();
            b->sync();
            if (round > 0 && a->ideas() == beforeA && b->ideas() == beforeB) {
                break;
            }
        }
        ASSERT_EQ(a->ideas(), b->ideas());
    }

    std::optional<QUuid> holding(const QString &text) const {
        for (const SharedIdea &idea : a->ideas()) {
            if (idea.text == text) {
                return idea.id;
            }
        }
        return std::nullopt;
    }

    static int shown(const QList<SharedIdea> &ideas, const QString &text) {
        return int(std::count_if(ideas.cbegin(), ideas.cend(),
                                 [&](const SharedIdea &idea) { return idea.text == text; }));
    }
};

class TypedOverSync : public TwoMachinesOverAFolder, public testing::WithParamInterface<TypingCase> {};
class TypedOverSyncEdit : public TwoMachinesOverAFolder {};

} // namespace

TEST_P(TypedOverSync, TheOtherMachinesTextStaysBesideTheTypedOne) {
    const TypingCase &c = GetParam();
    for (quint64 draw = 1; draw <= 6; ++draw) {
        SCOPED_TRACE(draw);
        // A's pass brings B's text while A's user types over "original".
        const QUuid id = editedOnBAndPassedOnA(draw);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(a->store().updateText(id, firstSave, original));
        QString last = firstSave;
        if (c.secondSaveAfter) {
            switch (*c.secondSaveAfter) {
            case Between::nothing:
                break;
            case Between::pass:
                a->sync();
                break;
            case Between::restart:
                a->open();
                a->drawRevisionIDs(draw * 2 + 100);
                break;
            }
            // The same typing goes on wherever its text is now.
            const std::optional<QUuid> typedIn = holding(firstSave);
            ASSERT_TRUE(typedIn.has_value()) << testing::PrintToString(a->ideas());
            ASSERT_TRUE(a->store().updateText(*typedIn, secondSave, firstSave));
            last = secondSave;
        }
        if (c.restartBeforeThePass) {
            a->open();
            a->drawRevisionIDs(draw * 2 + 200);
        }
        settle();
        const QList<SharedIdea> ideas = a->ideas();
        EXPECT_EQ(shown(ideas, last), 1) << testing::PrintToString(ideas);
        EXPECT_EQ(shown(ideas, editedOnB), 1) << testing::PrintToString(ideas);
        EXPECT_EQ(shown(ideas, original), 0) << testing::PrintToString(ideas);
        EXPECT_EQ(ideas.size(), 2) << testing::PrintToString(ideas);

        // Later changes of the typed idea are made over what it shows: nothing comes back.
        const std::optional<QUuid> typed = holding(last);
        ASSERT_TRUE(typed.has_value());
        a->store().archive(*typed);
        settle();
        EXPECT_EQ(a->ideas().size(), 2) << testing::PrintToString(a->ideas());
        EXPECT_EQ(shown(a->ideas(), original), 0) << testing::PrintToString(a->ideas());
        EXPECT_EQ(shown(a->ideas(), editedOnB), 1) << testing::PrintToString(a->ideas());
        forgetMachines();
    }
}

INSTANTIATE_TEST_SUITE_P(Sync, TypedOverSync,
                         testing::Values(TypingCase{"SavedOnce", std::nullopt, false},
                                         TypingCase{"SavedTwice", Between::nothing, false},
                                         TypingCase{"SavedAgainAfterAPass", Between::pass, false},
                                         TypingCase{"SavedAgainAfterARestart", Between::restart, false},
                                         TypingCase{"RestartedBeforeThePass", std::nullopt, true}),
                         [](const testing::TestParamInfo<TypingCase> &info) {
                             return std::string(info.param.name);
                         });

// A save typed over the very text the store shows is an ordinary edit: it replaces that text.
TEST_F(TypedOverSyncEdit, TypingOverTheShownTextReplacesIt) {
    const QUuid id = editedOnBAndPassedOnA(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(a->store().updateText(id, firstSave, editedOnB));
    settle();
    ASSERT_EQ(a->ideas().size(), 1);
    EXPECT_EQ(a->ideas()[0].text, firstSave);
}

// A typed the text over once; B put it back and then edited it again, and A's user typed over it
// anew while that edit came: this typing is not the earlier one, so B's edit stays beside it.
TEST_F(TypedOverSyncEdit, ATextThatCameBackIsTypedOverAnew) {
    for (quint64 draw = 1; draw <= 6; ++draw) {
        SCOPED_TRACE(draw);
        const QUuid id = sharedByBoth(draw);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(a->store().updateText(id, firstSave, original));
        a->sync();
        b->sync();
        ASSERT_TRUE(b->store().updateText(id, original, firstSave));
        b->sync();
        a->sync();
        ASSERT_TRUE(b->store().updateText(id, editedOnB, original));
        b->sync();
        a->sync();
        ASSERT_EQ(a->store().sharedIdeas().value(0).text, editedOnB);
        ASSERT_TRUE(a->store().updateText(id, secondSave, original));
        settle();
        const QList<SharedIdea> ideas = a->ideas();
        EXPECT_EQ(shown(ideas, secondSave), 1) << testing::PrintToString(ideas);
        EXPECT_EQ(shown(ideas, editedOnB), 1) << testing::PrintToString(ideas);
        EXPECT_EQ(ideas.size(), 2) << testing::PrintToString(ideas);
        forgetMachines();
    }
}
