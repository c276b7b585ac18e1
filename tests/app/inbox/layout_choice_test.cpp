/*
 * Checks how the inbox picks its layout from a stored string, its body from content and width, and
 * its header from width alone. Tables of cases go straight to the inbox functions, with no window
 * built. Layouts are also turned into their raw value and back.
 */
#include "inbox/inbox_layout.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

TEST(InboxLayout, StoredValueChoosesTheLayoutAndUnknownFallsBackToThree) {
    struct Case {
        QString raw;
        InboxLayout expected;
    };
    // Matching is exact: a capital letter, a leading space, an unknown word, an empty or a null
    // string all give three.
    const Case cases[] = {
        {"three", InboxLayout::three},   {"bottom", InboxLayout::bottom}, {"sidebar", InboxLayout::sidebar},
        {"Sidebar", InboxLayout::three}, {"", InboxLayout::three},        {QString(), InboxLayout::three},
        {" bottom", InboxLayout::three}, {"grid", InboxLayout::three},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(InboxLayouts::fromRaw(c.raw), c.expected) << c.raw.toStdString();
    }
    for (const InboxLayout layout : allInboxLayouts) {
        EXPECT_EQ(InboxLayouts::fromRaw(InboxLayouts::rawValue(layout)), layout);
    }
}

TEST(InboxLayout, BodyIsChosenByContentAndWidth) {
    struct Case {
        const char *name;
        InboxBodyInputs inputs;
        InboxBodyKind expected;
    };
    // At width 1000 with nothing to show, composing, a search, a chip or a route filter still
    // gives the regular body. The 500 row shows that emptiness is decided before width.
    const Case cases[] = {
        {"nothing to show", {true, false, true, true, true, 1000}, InboxBodyKind::emptyState},
        {"nothing to show, narrow", {true, false, true, true, true, 500}, InboxBodyKind::emptyState},
        {"composing", {true, true, true, true, true, 1000}, InboxBodyKind::regular},
        {"search set", {true, false, false, true, true, 1000}, InboxBodyKind::regular},
        {"status chip set", {true, false, true, false, true, 1000}, InboxBodyKind::regular},
        {"route filter set", {true, false, true, true, false, 1000}, InboxBodyKind::regular},
        {"ideas at 780", {false, false, true, true, true, 780}, InboxBodyKind::regular},
        {"ideas at 779", {false, false, true, true, true, 779}, InboxBodyKind::compact},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(chooseInboxBody(c.inputs), c.expected) << c.name;
    }
    // 620 is the first width without the narrow header.
    EXPECT_TRUE(usesNarrowHeader(619));
    EXPECT_FALSE(usesNarrowHeader(620));
}
