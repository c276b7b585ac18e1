#pragma once

#include "platform/user_defaults.h"

#include <QTemporaryDir>

#include <memory>

// Points the standard settings at a scratch file, so no test touches the user's real one.
void installScratchSettings();

// A UserDefaults over a file in a temp folder; also installed as the standard instance.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    TempSettings(const TempSettings &) = delete;
    TempSettings &operator=(const TempSettings &) = delete;

    UserDefaults &defaults() { return UserDefaults::standard(); }
    QString filePath() const { return m_dir.filePath(QStringLiteral("settings.conf")); }

private:
    QTemporaryDir m_dir;
};
