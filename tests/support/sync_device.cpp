/*
 * Builds a self-contained device for sync tests in two stages: the constructor prepares the
 * temporary folder and settings, then open() creates the store and the controller on top of them.
 * Saving, listing, syncing and setting the revision ID source all need open() to have run, while
 * seed() writes to the same store file beforehand. The clock and ID counters live in the device,
 * so they carry on if open() is called again.
 */
#include "support/sync_device.h"

#include "platform/cloud/folder_cloud_account.h"
#include "sync/idea_revision.h"

#include "support/run_task.h"

#include <QDir>

#include <cstring>
#include <random>

#include <gtest/gtest.h>

SyncDevice::SyncDevice(std::optional<QString> container, IdeaSyncController::TransportFactory makeTransport,
                       std::function<void(UserDefaults &)> prepareDefaults, const QString &tempRoot,
                       std::optional<Pinned> pinned)
    : m_home(tempRoot.isEmpty() ? QDir::tempPath() + QStringLiteral("/sync-device-XXXXXX")
                                : tempRoot + QStringLiteral("/device-XXXXXX"))
    , m_defaults(std::make_unique<UserDefaults>(m_home.filePath(QStringLiteral(".config/settings.conf"))))
    , m_container(std::move(container))
    , m_makeTransport(std::move(makeTransport))
    , m_pinned(std::move(pinned))
    , m_now(m_pinned ? m_pinned->start : 0) {
    // Sync is switched on before prepareDefaults runs, so a test's callback can still override it.
    m_defaults->setValue(QString::fromLatin1(IdeaSyncController::enabledKey), true);
    if (prepareDefaults) {
        prepareDefaults(*m_defaults);
    }
}

void SyncDevice::seed(const QList<Capture> &captures) {
    auto context = LarkspurPersistence::openContainer(m_home.filePath(QStringLiteral("Pebblewright.store")));
    ASSERT_TRUE(context.has_value());
    for (const Capture &capture : captures) {
        (*context)->insert(capture);
    }
    ASSERT_TRUE((*context)->save().has_value());
}

void SyncDevice::open() {
    // The controller was built on the store, so it is released first, and both are gone before the
    // same file is opened again.
    m_controller.reset();
    m_store.reset();
    auto context = LarkspurPersistence::openContainer(m_home.filePath(QStringLiteral("Pebblewright.store")));
    // A failed assertion returns from this function only: the caller carries on with a null store
    // and controller.
    ASSERT_TRUE(context.has_value());
    LarkspurStore::Options options;
    options.draftDebounce = std::chrono::milliseconds(10);
    if (m_pinned) {
        // A pinned clock also pins the ids of new ideas, so a scenario replays alike.
        options.clock = [this] {
            // Without a step function each reading moves one second: a start of 5000 reads 6000
            // first, then 7000. A step returning 0 repeats the same time.
            m_now += m_pinned->step ? m_pinned->step() : 1000;
            return QDateTime::fromMSecsSinceEpoch(m_now, Qt::UTC);
        };
        options.newCaptureID = [this] {
            // The name hashed into the UUID joins ideaIDs and a running count: with ideaIDs 7 the
            // first two are "7:1" and "7:2". Equal names give equal UUIDs, so the order of
            // creation decides each ID.
            return QUuid::createUuidV5(QUuid(), QByteArray::number(m_pinned->ideaIDs) + ':' +
                                                    QByteArray::number(++m_captures));
        };
    } else {
        // Each device's clock moves one second per reading; the devices' clocks differ.
        const qint64 base = 1'700'000'000'000 + qint64(qHash(m_home.path()) % 1000) * 10'000;
        // The folder's hash shifts the base by a multiple of ten seconds: a remainder of 3 gives
        // 1,700,000,030,000, and the first reading is 1,700,000,031,000.
        options.clock = [this, base] {
            return QDateTime::fromMSecsSinceEpoch(base + ++m_tick * 1000, Qt::UTC);
        };
    }
    auto created = LarkspurStore::create(std::move(*context), m_bridge, *m_defaults, options);
    ASSERT_TRUE(created.has_value());
    m_store = std::move(*created);
    m_controller = std::make_unique<IdeaSyncController>(*m_store, *m_defaults, m_container, journalPath(),
                                                        m_makeTransport);
}

QUuid SyncDevice::save(const QString &text) {
    m_store->setDraftText(text);
    const auto id = m_store->saveCurrent();
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a result; a
    // failed save yields a null UUID.
    EXPECT_TRUE(id.has_value());
    return id.value_or(QUuid());
}

QList<SharedIdea> SyncDevice::ideas() const {
    QList<SharedIdea> ideas = m_store->sharedIdeas();
    std::sort(ideas.begin(), ideas.end(),
              [](const SharedIdea &a, const SharedIdea &b) { return idLess(a.id, b.id); });
    return ideas;
}

void SyncDevice::sync() {
    runTask(m_controller->synchronizeNow());
}

std::unique_ptr<SyncDevice> SyncDevice::overFolder(const QString &cloudFolder) {
    auto device = std::make_unique<SyncDevice>(
        QStringLiteral("iCloud.app.pebblewright"), IdeaSyncController::TransportFactory{},
        [cloudFolder](UserDefaults &defaults) {
            defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), cloudFolder);
        });
    // The clock installed here captures the device's address, which stays the same when the
    // unique_ptr passes to the caller.
    device->open();
    return device;
}

void SyncDevice::drawRevisionIDs(quint64 seed) {
    // Needs an open device, and must be repeated after another open(), which makes a new
    // controller. The generator is held by shared_ptr, so copies of this callable continue one
    // sequence. Each ID takes two 64-bit draws to fill its 16 bytes.
    m_controller->setRevisionIDSource([random = std::make_shared<std::mt19937_64>(seed)] {
        QByteArray bytes(16, Qt::Uninitialized);
        for (int half = 0; half < 2; ++half) {
            const quint64 value = (*random)();
            std::memcpy(bytes.data() + half * 8, &value, 8);
        }
        return QUuid::fromRfc4122(bytes);
    });
}
