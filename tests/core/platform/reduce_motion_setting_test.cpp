/*
 * Runs ReduceMotionSetting against a fake settings portal on the real session bus and a kdeglobals
 * file in a temporary folder. The portal answers or refuses the read calls and records them, and
 * can broadcast change signals; the setting under test talks to it over a separate connection. A
 * portal answer takes precedence, and the file decides when there is none. The portal must be
 * registered before a setting is constructed, and replies arrive asynchronously, so the tests wait
 * for them.
 */
#include "platform/reduce_motion_setting.h"

#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A settings portal on its own bus connection. `version` 1 knows only Read, whose value is
// wrapped twice; version 2 answers ReadOne. A missing setting is answered with the portal's error.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    // The connection has its own name so that it is separate from the shared session connection
    // the setting uses. The object is registered before the service name, so whoever finds the
    // name also finds the object; if the first step fails, the name is not claimed.
    FakeSettingsPortal(int version, std::optional<bool> enableAnimations)
        : m_connection(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-settings")))
        , m_version(version)
        , m_enableAnimations(enableAnimations) {
        registered = m_connection.registerVirtualObject(portalPath, this) &&
                     m_connection.registerService(portalService);
    }
    // The bus name must be free again before the next portal in a loop can claim it. Dropping the
    // named connection makes the next connectToBus with that name open a new one.
    ~FakeSettingsPortal() override {
        m_connection.unregisterService(portalService);
        m_connection.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-settings"));
    }

    QString introspect(const QString &) const override { return {}; }

    // Returning true tells Qt that the message has been answered; false leaves calls on other
    // interfaces to Qt's own handling.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != settingsInterface) {
            return false;
        }
        // Recorded before the answer is chosen, so refused calls count too. That is how an old
        // portal shows both ReadOne and Read.
        calls.append(message.member());
        // value() gives an invalid QVariant for a missing argument, which becomes an empty string,
        // so a short call is treated as an unknown setting.
        const bool known =
            message.arguments().value(0).toString() == QLatin1String("org.gnome.desktop.interface") &&
            message.arguments().value(1).toString() == QLatin1String("enable-animations");
        // Tested before the key, so a version 1 portal rejects ReadOne as a method even for a
        // setting it knows.
        if (message.member() == QLatin1String("ReadOne") && m_version < 2) {
            connection.send(
                message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        } else if (!known || !m_enableAnimations) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
        } else if (message.member() == QLatin1String("ReadOne")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*m_enableAnimations))));
        } else {
            // Read's extra layer: a variant holding a variant holding the bool. A reader that
            // unwraps only once gets a QDBusVariant, not a bool.
            const QDBusVariant inner(*m_enableAnimations);
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        }
        return true;
    }

    // Only broadcasts the signal; the value given to later reads stays as constructed. The setting
    // therefore has to take the new value from the signal itself.
    void change(const QString &key, bool enableAnimations) {
        QDBusMessage changed =
            QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.gnome.desktop.interface") << key
                << QVariant::fromValue(QDBusVariant(enableAnimations));
        m_connection.send(changed);
    }

    // False when either registration failed, for example because another process owns the name.
    // Tests assert it before relying on the portal.
    bool registered = false;
    QStringList calls;

private:
    QDBusConnection m_connection;
    int m_version;
    // Empty means the portal runs but doesn't know the setting.
    std::optional<bool> m_enableAnimations;
};

class ReduceMotionSettingTest : public testing::Test {
protected:
    // A skip during SetUp also keeps the test body from running.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        }
    }

    // Replaces the whole file. The QFile closes on return, which flushes the bytes before a
    // setting reads them.
    void writeKdeGlobals(const QByteArray &contents) {
        QFile file(config.filePath(QStringLiteral("kdeglobals")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QTemporaryDir config;
};

TEST_F(ReduceMotionSettingTest, ThePortalDecidesWhereItAnswersAndIsFollowed) {
    struct Case {
        const char *name;
        int version;
        bool enableAnimations;
        QStringList calls;
    };
    const Case cases[] = {
        {"ReadOneSaysAnimationsOff", 2, false, {QStringLiteral("ReadOne")}},
        {"ReadOneSaysAnimationsOn", 2, true, {QStringLiteral("ReadOne")}},
        {"OldPortalReadSaysOff", 1, false, {QStringLiteral("ReadOne"), QStringLiteral("Read")}},
    };
    // kdeglobals says the opposite of the portal each time: the portal wins.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With animations on, the portal means "don't reduce" while factor 0 in the file would
        // mean "reduce", so a setting that used the file would fail the check below.
        writeKdeGlobals(c.enableAnimations ? "[KDE]\nAnimationDurationFactor=0\n"
                                           : "[KDE]\nAnimationDurationFactor=1\n");
        // Declared before the setting, so it is also destroyed after it and outlives its calls.
        FakeSettingsPortal portal(c.version, c.enableAnimations);
        ASSERT_TRUE(portal.registered);
        ReduceMotionSetting setting(QDBusConnection::sessionBus(), config.path());
        // Until the reply arrives portalValue() is empty and the file would decide, so reading
        // reduceMotion() earlier would test the wrong source.
        ASSERT_TRUE(waitUntil([&] { return setting.portalValue().has_value(); }));
        EXPECT_EQ(setting.reduceMotion(), !c.enableAnimations);
        EXPECT_EQ(portal.calls, c.calls);

        // A change on the desktop reaches the setting; other keys do not.
        portal.change(QStringLiteral("gtk-theme"), !c.enableAnimations);
        // The signal carries the inverse of the starting value. Starting from false it sends true,
        // and reduceMotion() goes from true to false, which equals c.enableAnimations.
        portal.change(QStringLiteral("enable-animations"), !c.enableAnimations);
        ASSERT_TRUE(waitUntil([&] { return setting.reduceMotion() == c.enableAnimations; }));
    }
}

TEST_F(ReduceMotionSettingTest, WithoutAPortalAnswerKdeGlobalsDecides) {
    struct Case {
        const char *name;
        std::optional<QByteArray> kdeGlobals;
        bool expected;
    };
    const Case cases[] = {
        {"FactorZero", "[General]\nfoo=1\n[KDE]\nAnimationDurationFactor=0\nSingleClick=false\n", true},
        {"FactorZeroWithFlag", "[KDE]\nAnimationDurationFactor[$i]= 0.0 \n", true},
        {"SlowerAnimations", "[KDE]\nAnimationDurationFactor=0.5\n", false},
        {"KeyInAnotherGroup", "[KDE Action Restrictions]\nAnimationDurationFactor=0\n", false},
        {"NotANumber", "[KDE]\nAnimationDurationFactor=none\n", false},
        {"NoKey", "[KDE]\nSingleClick=false\n", false},
        {"NoFile", std::nullopt, false},
    };
    // A portal that does not know the setting counts as no answer.
    FakeSettingsPortal portal(2, std::nullopt);
    ASSERT_TRUE(portal.registered);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so NoFile can't see what the case before it wrote.
        QFile::remove(config.filePath(QStringLiteral("kdeglobals")));
        if (c.kdeGlobals) {
            writeKdeGlobals(*c.kdeGlobals);
        }
        ReduceMotionSetting setting(QDBusConnection::sessionBus(), config.path());
        // Waits until this setting's request has reached the portal, then empties the list so that
        // the next case again waits for exactly one call.
        ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 1; }));
        portal.calls.clear();
        EXPECT_EQ(setting.reduceMotion(), c.expected);
        EXPECT_FALSE(setting.portalValue().has_value());
    }

    // The file is read when asked, so an edit takes effect on the next panel.
    writeKdeGlobals("[KDE]\nAnimationDurationFactor=1\n");
    // The same object is asked before and after the edit: factor 1 gives false, then factor 0
    // gives true without a new setting being made.
    ReduceMotionSetting setting(QDBusConnection::sessionBus(), config.path());
    EXPECT_FALSE(setting.reduceMotion());
    writeKdeGlobals("[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_TRUE(setting.reduceMotion());
}

} // namespace
