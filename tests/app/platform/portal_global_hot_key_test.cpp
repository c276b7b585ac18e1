/*
 * Checks the global shortcut against a fake desktop portal: creating a session, binding the
 * shortcut, running the action on activation, and reporting refusal or absence. The fake answers a
 * call twice, first with a request path and then with a Response signal from that path. It stores
 * the session path and the bound shortcuts, which the tests read and press() reuses. Everything
 * travels over the bus, so the tests wait for each effect.
 */
#include "platform/portal_global_hot_key.h"

#include "support/run_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A GlobalShortcuts portal on its own bus connection: answers through Request
// objects as the real one does, and can press the bound shortcut.
class FakePortal : public QDBusVirtualObject {
public:
    // The code is sent as the answer to BindShortcuts: 0 accepts the binding, any other value
    // refuses it.
    explicit FakePortal(uint bindResponse)
        : m_connection(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")))
        , m_bindResponse(bindResponse) {
        registered = m_connection.registerVirtualObject(portalPath, this) &&
                     m_connection.registerService(portalService);
    }
    ~FakePortal() override {
        m_connection.unregisterService(portalService);
        m_connection.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    QString introspect(const QString &) const override { return {}; }

    // Returning false tells QtDBus that the message was not handled here, so it can answer with an
    // error itself.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != shortcutsInterface) {
            return false;
        }
        const QVariantList arguments = message.arguments();
        // The options map comes last in both CreateSession and BindShortcuts, so one line serves
        // both calls.
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.last());
        // The portal puts the caller's bus name into its paths without the leading colon and with
        // dots as underscores: ":1.42" becomes "1_42". With the caller's handle_token this gives a
        // request path the caller can work out beforehand and subscribe to.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The method reply goes out before the Response signal, on the same connection, so the
        // caller receives them in that order.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));

        QVariantMap results;
        uint response = 0;
        if (message.member() == QLatin1String("CreateSession")) {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            // Argument 0 is the session and argument 1 the shortcuts, an array of id and property
            // map pairs. It arrives still marshalled, so it has to be read in exactly that
            // structure.
            const QDBusArgument list = arguments.at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                // Flattened to "id=trigger", for instance "capture=CTRL+ALT+space", so a test can
                // compare plain strings.
                bound.append(id + QLatin1Char('=') +
                             properties.value(QStringLiteral("preferred_trigger")).toString());
            }
            list.endArray();
            // Session creation keeps the response 0, so a refusal shows up at the binding step.
            response = m_bindResponse;
        }
        QDBusMessage answer = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << response << results;
        connection.send(answer);
        return true;
    }

    // Needs the path stored by CreateSession: an activation names its session, and an empty string
    // is no valid object path. The timestamp is 0 and the options are empty.
    void press(const QString &id) {
        QDBusMessage activated =
            QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        m_connection.send(activated);
    }

    bool registered = false;
    QString session;
    QStringList bound;

private:
    QDBusConnection m_connection;
    uint m_bindResponse;
};

class PortalGlobalHotKeyTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        }
    }
};

TEST_F(PortalGlobalHotKeyTest, BindsControlAltSpaceAndRunsTheActionOnActivation) {
    FakePortal portal(0);
    ASSERT_TRUE(portal.registered);
    int presses = 0;
    auto registered = PortalGlobalHotKey::create([&] { ++presses; });
    ASSERT_TRUE(registered.has_value());
    QSignalSpy failed(registered->get(), &GlobalHotKey::registrationFailed);
    // create() returns before the binding is done; the fake's list fills while the test waits.
    ASSERT_TRUE(waitUntil([&] { return !portal.bound.isEmpty(); }));
    EXPECT_EQ(portal.bound, QStringList{QStringLiteral("capture=CTRL+ALT+space")});

    // The signals share a connection, so the one with the foreign id is delivered ahead of
    // "capture".
    portal.press(QStringLiteral("other"));
    portal.press(QStringLiteral("capture"));
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }));
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(PortalGlobalHotKeyTest, ARefusedBindingIsReportedAsAFailure) {
    FakePortal portal(1);
    ASSERT_TRUE(portal.registered);
    auto registered = PortalGlobalHotKey::create([] {});
    // Creation still succeeds here, because the portal's refusal comes later and is reported by
    // signal.
    ASSERT_TRUE(registered.has_value());
    QSignalSpy failed(registered->get(), &GlobalHotKey::registrationFailed);
    EXPECT_TRUE(waitUntil([&] { return failed.count() == 1; }));
}

// This relies on the bus having no portal at all, which is why the fake gives up its name when
// destroyed. Unlike a refusal, absence is known at once and comes back as the error of create().
TEST_F(PortalGlobalHotKeyTest, WithoutAPortalThereIsNoWayToReceiveTheKey) {
    auto registered = PortalGlobalHotKey::create([] {});
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), GlobalHotKey::RegistrationError::eventHandler);
}

} // namespace
