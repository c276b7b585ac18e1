#pragma once

#include "agents/agent_work.h"
#include "design/button_text.h"
#include "platform/cloud/sync_folder.h"
#include "platform/user_defaults.h"
#include "settings/settings_services.h"
#include "settings/settings_view.h"
#include "support/temp_home.h"
#include "support/temp_settings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A settings window on a temp HOME and temp settings, with the desktop hand-offs
// (mail link, file manager, folder chooser) recorded instead of performed and no
// address outside this machine.
class SettingsFixture : public testing::Test {
protected:
    ~SettingsFixture() override {
        // A scan may still run on the agents' pool, reading this fixture's members.
        view.reset();
        AgentWork::pool().waitForDone();
    }

    SettingsServices services(const QStringList &arguments = {}) {
        SettingsServices result = SettingsServices::standard(arguments, syncFolder);
        result.scanAgents = [this](double) {
            ++scans;
            return agents;
        };
        result.readUsage = []() -> QCoro::Task<std::optional<CodexUsageSnapshot>> { co_return std::nullopt; };
        result.openCodex = [this] { ++codexOpenings; };
        result.openUrl = [this](const QUrl &url) {
            openedUrls.append(url);
            return true;
        };
        result.revealFile = [this](const QString &path) { revealed.append(path); };
        result.chooseFolder = [this](const QString &) { return chosenFolder; };
        // Nothing listens here: a check fails quickly and stays on this machine.
        result.updater.service = QUrl(QStringLiteral("https://127.0.0.1:9/api"));
        result.updater.downloadFolder = home.filePath(QStringLiteral("Downloads"));
        result.bridgePort = 9;
        return result;
    }

    SettingsView &open(const QStringList &arguments = {}) {
        view = std::make_unique<SettingsView>(services(arguments));
        view->resize(900, 544);
        view->show();
        return *view;
    }

    template <typename Page> Page *page() const { return qobject_cast<Page *>(view->page()); }

    static QString shown(const QWidget *widget) {
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            return label->text();
        }
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            return shownText(button);
        }
        return {};
    }
    // Every label's text below the widget, in creation order.
    static QStringList labelTexts(const QWidget *root) {
        QStringList texts;
        const auto labels = root->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            texts.append(label->text());
        }
        return texts;
    }

    TempHome home;
    TempSettings settings;
    std::shared_ptr<SyncFolder> syncFolder = std::make_shared<SyncFolder>(UserDefaults::standard());
    std::vector<AgentRecord> agents;
    // Counted on the agents' pool, where the scan runs.
    std::atomic<int> scans = 0;
    int codexOpenings = 0;
    QList<QUrl> openedUrls;
    QStringList revealed;
    QString chosenFolder;
    std::unique_ptr<SettingsView> view;
};
