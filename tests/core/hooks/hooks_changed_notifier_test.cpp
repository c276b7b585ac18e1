/*
 * Checks that one post on the shared notifier has run both connected listeners exactly once by the
 * time it returns; the connections are tied to local QObjects and end with them.
 */
#include "hooks/hooks_changed_notifier.h"

#include <gtest/gtest.h>

TEST(HooksChangedNotifier, PostReachesEveryListenerOfTheOneInstance) {
    int first = 0;
    int second = 0;
    QObject a;
    QObject b;
    QObject::connect(&HooksChangedNotifier::instance(), &HooksChangedNotifier::hooksChanged, &a,
                     [&] { ++first; });
    QObject::connect(&HooksChangedNotifier::instance(), &HooksChangedNotifier::hooksChanged, &b,
                     [&] { ++second; });
    HooksChangedNotifier::instance().post();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_STREQ(HooksChangedNotifier::notificationName, "Brisklet.hooksChanged");
}
