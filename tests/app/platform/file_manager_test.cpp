/*
 * Checks that revealing a package asks the session bus's file manager to show it, and that its
 * folder is opened when no such service is there. The fake service records the URIs it receives,
 * while the fixture's callback records folders opened as the fallback. Both results can arrive
 * after reveal() returns, so the tests wait before comparing.
 */
#include "platform/file_manager.h"

#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// A file manager on the private session bus that records what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager()
        : m_connection(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fileManager"))) {
        // The object is registered before the name is claimed, so a caller that sees the service
        // also finds its object.
        registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                                 QDBusConnection::ExportAllSlots) &&
                     m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override {
        // Giving the name back lets a later test run without a file manager.
        m_connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fileManager"));
    }

    bool registered = false;
    QStringList shown;

public Q_SLOTS:
    // The parameter types form the D-Bus signature, so the unused second string has to stay for
    // calls to match.
    void ShowItems(const QStringList &uris, const QString &) { shown += uris; }

private:
    QDBusConnection m_connection;
};

class FileManagerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        }
    }
    QList<QUrl> opened;
    // Stands in for opening a folder on the desktop and reports success.
    std::function<bool(const QUrl &)> openFolder = [this](const QUrl &url) {
        opened.append(url);
        return true;
    };
};

TEST_F(FileManagerTest, ThePackageIsShownSelectedInTheFileManager) {
    FakeFileManager manager;
    ASSERT_TRUE(manager.registered);
    FileManager::reveal(QStringLiteral("/home/u/Downloads/pebblewright_1.0_amd64.deb"), openFolder);
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown,
              QStringList{QStringLiteral("file:///home/u/Downloads/pebblewright_1.0_amd64.deb")});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFolderOpens) {
    FileManager::reveal(QStringLiteral("/home/u/Downloads/pebblewright_1.0_amd64.deb"), openFolder);
    // The longer limit leaves time for the bus call to fail before the fallback runs. The folder
    // is expected, not the package itself.
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 15000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads"))});
}

} // namespace

#include "file_manager_test.moc"
