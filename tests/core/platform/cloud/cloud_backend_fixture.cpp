/*
 * Builds the databases for the cloud backend tests, one in memory and one in a temporary folder,
 * behind a common interface. makeCloudBackend picks the class by kind and hands ownership to the
 * caller. The reference from database() points into that object and must not outlive it.
 */
#include "cloud_backend_fixture.h"

#include "platform/cloud/folder_cloud_account.h"
#include "platform/cloud/folder_cloud_database.h"
#include "platform/cloud/memory_cloud_database.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class MemoryBackend : public CloudBackendFixture {
public:
    explicit MemoryBackend(int pageSize)
        : server(std::make_shared<MemoryCloudServer>())
        , db(server, QStringLiteral("container")) {
        server->setPageSize(pageSize);
    }
    CloudDatabase &database() override { return db; }
    void signOut() override { server->setAccount(CloudAccountStatus::noAccount, {}); }
    bool exactChanges() const override { return true; }

    // Must stay before db, which is built from it; signOut changes this same server.
    std::shared_ptr<MemoryCloudServer> server;
    MemoryCloudDatabase db;
};

class FolderBackend : public CloudBackendFixture {
public:
    explicit FolderBackend(int pageSize)
        : db(dir.path(), QStringLiteral("iCloud.app.test"), pageSize) {
        FolderCloudAccount::setUp(dir.path());
    }
    CloudDatabase &database() override { return db; }
    // Being signed out is simply the absence of this file.
    void signOut() override { QFile::remove(dir.filePath(QStringLiteral("account.json"))); }
    bool exactChanges() const override { return false; }

    // Declared before db so that the path exists first and the folder is removed last.
    QTemporaryDir dir;
    FolderCloudDatabase db;
};

} // namespace

std::unique_ptr<CloudBackendFixture> makeCloudBackend(CloudBackendKind kind, int pageSize) {
    switch (kind) {
    case CloudBackendKind::memory:
        return std::make_unique<MemoryBackend>(pageSize);
    case CloudBackendKind::folder:
        return std::make_unique<FolderBackend>(pageSize);
    }
    return nullptr;
}

std::vector<CloudBackendKind> allCloudBackends() {
    return {CloudBackendKind::memory, CloudBackendKind::folder};
}

// The text becomes part of test names, so it must be alphanumeric.
std::string cloudBackendName(CloudBackendKind kind) {
    switch (kind) {
    case CloudBackendKind::memory:
        return "Memory";
    case CloudBackendKind::folder:
        return "Folder";
    }
    return "Unknown";
}
