/*
 * Redirects five variables into the temporary folder, creating each target directory, and keeps
 * their earlier values for the destructor, whose body restores them before m_dir is destroyed.
 */
#include "support/temp_home.h"

#include <QDir>

TempHome::TempHome()
{
    const QByteArray root = m_dir.path().toUtf8();
    const std::pair<const char *, QByteArray> variables[] = {
        {"HOME", root},
        {"XDG_DATA_HOME", root + "/.local/share"},
        {"XDG_CONFIG_HOME", root + "/.config"},
        {"XDG_CACHE_HOME", root + "/.cache"},
        {"XDG_STATE_HOME", root + "/.local/state"},
    };
    for (const auto &[name, value] : variables) {
        // Unset is kept as nullopt, so the destructor removes the variable instead of setting it
        // empty.
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        QDir().mkpath(QString::fromUtf8(value));
        qputenv(name, value);
    }
}

TempHome::~TempHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}
