#include "shell/application_identity.h"

#include <QGuiApplication>
#include <QIcon>

void applyApplicationIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral("pebblewright"));
    // The installed theme icon where there is one, so a theme can restyle it.
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("pebblewright"), QIcon(QStringLiteral(":/icons/pebblewright.svg"))));
}
