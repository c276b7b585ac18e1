#include "support/temp_settings.h"

namespace {

QString scratchSettingsPath()
{
    static QTemporaryDir scratch;
    return scratch.filePath(QStringLiteral("scratch-settings.conf"));
}

} // namespace

void installScratchSettings()
{
    UserDefaults::resetStandard(scratchSettingsPath());
}

TempSettings::TempSettings()
{
    UserDefaults::resetStandard(filePath());
}

TempSettings::~TempSettings()
{
    // Never fall back to the user's real settings file.
    installScratchSettings();
}
