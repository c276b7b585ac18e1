/*
 * Runs the Avahi advertiser against a fake daemon on the session bus, through LANRemoteServer and
 * on its own, and then without a daemon and without a bus. The fake logs the requests it gets in
 * `calls` and keeps the added entries in `services`, which the tests compare with the expected
 * exchange. Success and withdrawal arrive through the event loop, so the tests wait for them
 * before reading those records.
 */
#include "remote/avahi_service_advertiser.h"
#include "remote/lan_remote_server.h"

#include "support/fake_avahi_server.h"
#include "support/raw_http_client.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

LANRemoteServer::Options onSessionBus() {
    LANRemoteServer::Options options;
    options.advertiserBus = QDBusConnection::sessionBus();
    return options;
}

std::unique_ptr<LANRemoteServer> makeServer(LANRemoteServer::Options options) {
    return std::make_unique<LANRemoteServer>(RemoteRouteServices{.pairingCode = QStringLiteral("123456")},
                                             options);
}

TEST(AvahiServiceAdvertiser, TheServerAdvertisesItsPortAndWithdrawsOnStop) {
    FakeAvahiServer avahi;
    ASSERT_TRUE(avahi.isRegistered());
    auto server = makeServer(onSessionBus());
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(waitUntil([&] { return server->advertiser()->isEstablished(); }, 20'000));
    ASSERT_EQ(avahi.services.size(), 1);
    const FakeAvahiServer::Service &service = avahi.services.first();
    EXPECT_EQ(service.name, "Brisklet");
    EXPECT_EQ(service.type, "_brisklet._tcp");
    EXPECT_EQ(service.domain, "");
    // Compared with the port the server reports, not a constant, so the advertised entry must lead
    // to the real listener.
    EXPECT_EQ(service.port, *server->port());
    EXPECT_TRUE(service.committed);
    EXPECT_EQ(avahi.calls, (QStringList{"EntryGroupNew", "AddService Brisklet", "Commit"}));
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return avahi.calls.endsWith("Free"); }, 20'000));
    EXPECT_TRUE(avahi.services.first().freed);
}

TEST(AvahiServiceAdvertiser, ANameTakenLocallyOrOnTheNetworkGetsAvahisAlternative) {
    FakeAvahiServer avahi;
    ASSERT_TRUE(avahi.isRegistered());
    // The first name is refused when it is added. Its alternative "Brisklet #2" is accepted but
    // collides after the commit, so the group is reset and "Brisklet #3" is tried.
    avahi.takenNames = {"Brisklet"};
    avahi.collideAfterCommit = {"Brisklet #2"};
    AvahiServiceAdvertiser advertiser(QDBusConnection::sessionBus(), "Brisklet", "_brisklet._tcp");
    QSignalSpy established(&advertiser, &AvahiServiceAdvertiser::established);
    advertiser.advertise(4242);
    // wait() sees just the signals sent while it runs; the size check accepts one that came before
    // it.
    ASSERT_TRUE(established.wait(20'000) || established.size() == 1);
    EXPECT_EQ(established.first().first().toString(), "Brisklet #3");
    EXPECT_EQ(advertiser.advertisedName(), "Brisklet #3");
    EXPECT_EQ(avahi.calls,
              (QStringList{"EntryGroupNew", "AddService Brisklet", "GetAlternativeServiceName Brisklet",
                           "AddService Brisklet #2", "Commit", "Reset",
                           "GetAlternativeServiceName Brisklet #2", "AddService Brisklet #3", "Commit"}));
    // Three names were tried but two entries exist, because the refused one leaves none. The first
    // entry here is "Brisklet #2", freed by the reset.
    ASSERT_EQ(avahi.services.size(), 2);
    EXPECT_TRUE(avahi.services[0].freed);
    EXPECT_EQ(avahi.services[1].name, "Brisklet #3");
    EXPECT_EQ(avahi.services[1].port, 4242);
}

TEST(AvahiServiceAdvertiser, WithoutADaemonTheServerStillAnswers) {
    // Nobody owns org.freedesktop.Avahi on this bus.
    auto server = makeServer(onSessionBus());
    QSignalSpy failed(server.get(), &LANRemoteServer::runningChanged);
    ASSERT_TRUE(server->start());
    // Attached after start(), so this relies on the failure being reported later from the event
    // loop, not inside start().
    QSignalSpy advertisingFailed(server->advertiser(), &AvahiServiceAdvertiser::failed);
    ASSERT_TRUE(advertisingFailed.wait(20'000) || advertisingFailed.size() == 1);
    EXPECT_TRUE(server->isRunning());
    EXPECT_TRUE(RawHttpClient::exchange(*server->port(), "GET /v1/ping HTTP/1.1\r\n\r\n")
                    .startsWith("HTTP/1.1 200 OK"));
}

TEST(AvahiServiceAdvertiser, WithoutABusConnectionItFailsAtOnce) {
    AvahiServiceAdvertiser advertiser(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                      QStringLiteral("nowhere")),
        "Brisklet", "_brisklet._tcp");
    // With no connection the failure is sent during advertise() itself, so the spy must be in
    // place first and no wait follows.
    QSignalSpy failed(&advertiser, &AvahiServiceAdvertiser::failed);
    advertiser.advertise(1);
    EXPECT_EQ(failed.size(), 1);
}

} // namespace
