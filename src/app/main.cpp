#include "platform/bundle_info.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblewright"));
    QApplication::setApplicationVersion(BundleInfo::shortVersion());
    return 0;
}
