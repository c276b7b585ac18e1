/*
 * Checks that the application's paths follow a temporary home, and that bundle values looked up by
 * key agree with their direct accessors.
 */
#include "platform/app_paths.h"
#include "platform/bundle_info.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

TEST(AppPaths, FollowTheRedirectedHome)
{
    TempHome home;
    EXPECT_EQ(AppPaths::home(), home.path());
    EXPECT_EQ(AppPaths::applicationSupport(), home.path() + QStringLiteral("/.local/share/Pebblewright"));
}

TEST(BundleInfo, AnswersTheDictionaryKeys)
{
    EXPECT_EQ(BundleInfo::value(QStringLiteral("CFBundleShortVersionString")), BundleInfo::shortVersion());
    EXPECT_EQ(BundleInfo::value(QStringLiteral("CFBundleVersion")), BundleInfo::buildNumber());
    EXPECT_FALSE(BundleInfo::cloudContainer().isEmpty());
    // An unknown key gives no value at all, which callers can tell apart from an empty string.
    EXPECT_EQ(BundleInfo::value(QStringLiteral("NoSuchKey")), std::nullopt);
}
