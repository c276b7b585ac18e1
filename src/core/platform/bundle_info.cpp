/*
 * Hands out identity strings that macros fix at compile time, and finds three of them by key, so a
 * call reads no file.
 */
#include "platform/bundle_info.h"

#include "bundle_info_values.h"

namespace BundleInfo {

QString shortVersion()
{
    return QStringLiteral(PEBBLEWRIGHT_SHORT_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(PEBBLEWRIGHT_BUILD_NUMBER);
}

QString cloudContainer()
{
    return QStringLiteral(PEBBLEWRIGHT_CLOUD_CONTAINER);
}

QString releaseService()
{
    return QStringLiteral(PEBBLEWRIGHT_RELEASE_SERVICE);
}

QString feedbackAddress()
{
    return QStringLiteral(PEBBLEWRIGHT_FEEDBACK_ADDRESS);
}

// Keys are compared case-sensitively. The release service and the feedback address have no key
// here, so asking for them gives nullopt, as an unknown key does.
std::optional<QString> value(const QString &key)
{
    if (key == QLatin1String("CFBundleShortVersionString")) {
        return shortVersion();
    }
    if (key == QLatin1String("CFBundleVersion")) {
        return buildNumber();
    }
    if (key == QLatin1String("BriskletCloudKitContainer")) {
        return cloudContainer();
    }
    return std::nullopt;
}

} // namespace BundleInfo
