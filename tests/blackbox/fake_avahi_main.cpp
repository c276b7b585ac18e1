// A stand-in Avahi daemon for the black-box runs: owns org.freedesktop.Avahi on the
// bus at DBUS_SYSTEM_BUS_ADDRESS and appends "<name>\t<type>\t<port>" to the file
// given as argument for every service committed.
#include "support/fake_avahi_server.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: blackbox-fake-avahi <records file>\n");
        return 2;
    }
    const QString records = QString::fromLocal8Bit(argv[1]);
    FakeAvahiServer avahi(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"));
    if (!avahi.isRegistered()) {
        std::fprintf(stderr, "blackbox-fake-avahi: cannot own org.freedesktop.Avahi\n");
        return 1;
    }
    avahi.onCommit = [records](const FakeAvahiServer::Service &service) {
        QFile file(records);
        if (file.open(QIODevice::Append)) {
            file.write(
                QStringLiteral("%1\t%2\t%3\n").arg(service.name, service.type).arg(service.port).toUtf8());
        }
    };
    return application.exec();
}
