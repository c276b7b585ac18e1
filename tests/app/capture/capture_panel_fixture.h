#pragma once

#include "capture/capture_panel_controller.h"
#include "capture/capture_panel_view.h"
#include "capture/thread_context_picker.h"

#include "shell/native_text_editor.h"
#include "store/larkspur_persistence.h"
#include "store/larkspur_store.h"

#include "support/fake_codex_bridge.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

// A real store over a SQLite file in a temp folder, a fake bridge, temp settings, and a
// capture panel controller over them that never treats this test as launched with "-panel".
class CapturePanelTest : public ::testing::Test {
protected:
    TempHome home;
    TempSettings settings;
    QTemporaryDir dir;
    std::shared_ptr<FakeCodexBridge> bridge = std::make_shared<FakeCodexBridge>();
    std::unique_ptr<LarkspurStore> store;
    int inboxRequests = 0;
    bool reduceMotion = false;

    // Ids the way Codex writes them.
    const QString taskA = QStringLiteral("0199aaaa-0000-7000-8000-00000000000a");
    const QString taskB = QStringLiteral("0199bbbb-0000-7000-8000-00000000000b");

    void SetUp() override {
        auto context = LarkspurPersistence::openContainer(dir.filePath(QStringLiteral("Pebblewright.store")));
        ASSERT_TRUE(context.has_value());
        LarkspurStore::Options options;
        options.draftDebounce = std::chrono::milliseconds(20);
        auto created = LarkspurStore::create(std::move(*context), bridge, settings.defaults(), options);
        ASSERT_TRUE(created.has_value());
        store = std::move(*created);
    }

    WorkContextItem task(const QString &id, const QString &title,
                         std::optional<QString> directory = {}) const {
        return WorkContextItem{.id = id,
                               .title = title,
                               .projectDirectory = std::move(directory),
                               .projectID = std::nullopt,
                               .isPinned = false,
                               .isAvailable = true,
                               .recency = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    }

    void refreshWith(const QList<WorkContextItem> &tasks) {
        bridge->setImmediateThreads(FakeCodexBridge::ThreadsResult(tasks));
        runTask(store->refreshThreads());
        bridge->setImmediateThreads(std::nullopt);
    }

    // Task A stays listed; task B was listed once and is gone now (cached, unavailable).
    void cacheTwoTasksOneGone() {
        refreshWith({task(taskA, QStringLiteral("Fix login"), QStringLiteral("/home/me/src/app")),
                     task(taskB, QStringLiteral("Old spike"))});
        refreshWith({task(taskA, QStringLiteral("Fix login"), QStringLiteral("/home/me/src/app"))});
    }

    // Returns once no fade or growth of the controller runs and what their ends left for the
    // next turn has run too: nothing the animations can still change is on its way.
    static bool waitForAnimationsToEnd(const CapturePanelController &controller) {
        const bool stopped = waitUntil([&] {
            const auto animations = controller.findChildren<QAbstractAnimation *>();
            return std::none_of(animations.begin(), animations.end(),
                                [](const QAbstractAnimation *animation) {
                                    return animation->state() != QAbstractAnimation::Stopped;
                                });
        });
        return stopped && processPostedEvents();
    }

    // Shows the panel and returns once it has settled and is the active window.
    static bool showSettled(CapturePanelController &controller) {
        controller.show();
        return waitForAnimationsToEnd(controller) && QTest::qWaitForWindowActive(controller.window());
    }

    std::unique_ptr<CapturePanelController> makeController(QStringList launchArguments = {}) {
        CapturePanelController::Options options;
        options.launchArguments = std::move(launchArguments);
        options.reduceMotion = [this] { return reduceMotion; };
        return std::make_unique<CapturePanelController>(
            *store, [this] { ++inboxRequests; }, std::move(options));
    }

    template <typename T = QWidget> static T *part(QWidget *root, const char *name) {
        T *found = root->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};
