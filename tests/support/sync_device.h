#pragma once

#include "platform/user_defaults.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "sync/idea_sync_controller.h"

#include "support/fake_codex_bridge.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// One machine: its own folder (standing in for its home), settings file, store
// on a real SQLite file, and a sync controller with its journal in that folder.
class SyncDevice {
public:
    // A clock and idea ids a scenario pins, so that it replays alike.
    struct Pinned {
        // The ids of new ideas derive from it.
        qint64 ideaIDs = 0;
        // Where the clock starts, in milliseconds since the epoch.
        qint64 start = 0;
        // How far each reading moves the clock, in milliseconds (0: several
        // changes within one millisecond).
        std::function<qint64()> step;
    };

    // tempRoot: where its folder goes (the system's temporary folder when empty).
    // pinned: none gives a clock derived from its folder that moves a second per
    // reading, and random idea ids.
    explicit SyncDevice(std::optional<QString> container = QStringLiteral("iCloud.test"),
                        IdeaSyncController::TransportFactory makeTransport = {},
                        std::function<void(UserDefaults &)> prepareDefaults = {},
                        const QString &tempRoot = {}, std::optional<Pinned> pinned = std::nullopt);

    // An opened machine that syncs through the shared folder (set up already).
    static std::unique_ptr<SyncDevice> overFolder(const QString &cloudFolder);

    QString home() const { return m_home.path(); }
    QString journalPath() const {
        return m_home.filePath(QStringLiteral(".local/share/QuenbySync/journal.json"));
    }
    UserDefaults &defaults() { return *m_defaults; }
    LarkspurStore &store() { return *m_store; }
    IdeaSyncController &controller() { return *m_controller; }
    FakeCodexBridge &bridge() { return *m_bridge; }

    // Saves a new idea the way the composer does.
    QUuid save(const QString &text);
    // The store's ideas in id order.
    QList<SharedIdea> ideas() const;
    // Runs one pass to its end.
    void sync();
    // Draws the ids of the revisions it makes from the seed: which of two concurrent
    // contents an idea keeps follows from them.
    void drawRevisionIDs(quint64 seed);
    // Inserts captures into the store file before the store opens (call before open()).
    void seed(const QList<Capture> &captures);
    void open();

private:
    QTemporaryDir m_home;
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<FakeCodexBridge> m_bridge = std::make_shared<FakeCodexBridge>();
    std::unique_ptr<LarkspurStore> m_store;
    std::unique_ptr<IdeaSyncController> m_controller;
    std::optional<QString> m_container;
    IdeaSyncController::TransportFactory m_makeTransport;
    qint64 m_tick = 0;
    std::optional<Pinned> m_pinned;
    qint64 m_now = 0;
    qint64 m_captures = 0;
};
