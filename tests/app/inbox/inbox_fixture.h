#pragma once

#include "inbox/inbox_presentation.h"
#include "inbox/inbox_state.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"
#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A real store over a database in a temp folder, a fake Codex bridge and fake
// outside services that record what the inbox asked of them.
class InboxFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_databaseDir.isValid());
        bridge = std::make_shared<FakeCodexBridge>();
        bridge->setImmediateThreads(FakeCodexBridge::ThreadsResult(QList<WorkContextItem>{}));
        openStore();
    }

    void TearDown() override { store.reset(); }

    // Opens (or reopens, as after a restart) the store on the same database file.
    void openStore() {
        store.reset();
        auto context =
            LarkspurPersistence::openContainer(m_databaseDir.filePath(QStringLiteral("Pebblewright.sqlite")));
        ASSERT_TRUE(context.has_value());
        LarkspurStore::Options options;
        options.draftDebounce = std::chrono::milliseconds(10);
        if (tickingClock) {
            // Every reading one second later, so each change has an update time of its own.
            options.clock = [this] { return tickingClock->addSecs(clockTicks++); };
        }
        auto created = LarkspurStore::create(std::move(*context), bridge, settings.defaults(), options);
        ASSERT_TRUE(created.has_value());
        store = std::move(*created);
    }

    // Lists these tasks as the Codex tasks and lets the store pick them up.
    void listTasks(const QList<WorkContextItem> &tasks) {
        bridge->setImmediateThreads(FakeCodexBridge::ThreadsResult(tasks));
        runTask(store->refreshThreads());
    }

    static WorkContextItem task(const QString &id, const QString &title, bool available = true) {
        WorkContextItem item;
        item.id = id;
        item.title = title;
        item.isAvailable = available;
        item.recency = QDateTime::currentDateTimeUtc();
        return item;
    }

    // Saves an idea through the composer with the given route.
    QUuid saveIdea(const QString &text, const std::optional<QString> &source = std::nullopt,
                   const std::optional<QString> &target = std::nullopt) {
        store->setSource(source);
        store->setTarget(target);
        store->setDraftText(text);
        const std::optional<QUuid> id = store->saveCurrent();
        EXPECT_TRUE(id.has_value()) << text.toStdString();
        return id.value_or(QUuid());
    }

    std::optional<CaptureItem> captureWithID(const QUuid &id) const {
        for (const auto &capture : store->captures()) {
            if (capture.id == id) {
                return capture;
            }
        }
        return std::nullopt;
    }

    InboxServices services() {
        InboxServices result;
        result.readUsage = [this]() -> QCoro::Task<std::optional<CodexUsageSnapshot>> {
            ++usageReads;
            co_return nextUsage;
        };
        result.copyAndOpenCodex = [this](QString text) -> QCoro::Task<WrenNotification> {
            copiedTexts.append(text);
            co_return WrenNotification::make(WrenNotificationKind::success,
                                             QStringLiteral("已复制并打开 Codex。"));
        };
        result.openCodexApp = [this] { ++codexOpened; };
        return result;
    }

    // When set before openStore(): the store's clock starts here and ticks on every reading.
    std::optional<QDateTime> tickingClock;
    int clockTicks = 0;

    TempHome home;
    TempSettings settings;
    std::shared_ptr<FakeCodexBridge> bridge;
    std::unique_ptr<LarkspurStore> store;
    std::optional<CodexUsageSnapshot> nextUsage;
    int usageReads = 0;
    QStringList copiedTexts;
    int codexOpened = 0;

private:
    QTemporaryDir m_databaseDir;
};
