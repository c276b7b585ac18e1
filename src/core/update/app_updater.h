#pragma once

#include "update/app_release.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Finds the newest published release, downloads its package into the downloads
// folder and checks it against the published checksum. It installs and runs
// nothing. Only https addresses are fetched, and no redirect may leave https.
class AppUpdater {
public:
    struct Configuration {
        // The release service; the latest-release path is appended.
        QUrl service;
        // Replaces the system's TLS settings (tests hand in their own CA).
        std::optional<QSslConfiguration> ssl;
        // Where packages are saved; empty means the downloads folder, else the temp folder.
        QString downloadFolder;
        std::chrono::milliseconds metadataTimeout{10000};

        static Configuration standard();
    };

    static constexpr qint64 progressStep = 1024 * 1024;

    explicit AppUpdater(Configuration configuration = Configuration::standard());
    ~AppUpdater();
    AppUpdater(const AppUpdater &) = delete;
    AppUpdater &operator=(const AppUpdater &) = delete;

    // "Halvard/brisklet": the repository whose releases are read.
    static QString repository();
    // The running version; "0" when the build has none.
    static QString currentVersion();
    // The asset name reduced to one plain file name: the part after the last "/",
    // without leading dots. None when nothing is left.
    static std::optional<QString> plainFileName(const QString &assetName);

    QCoro::Task<std::expected<AppRelease, UpdateError>> latestRelease();
    // Streams the package into a temporary file beside its destination, hashing as it
    // arrives; only a complete download that matches its checksum (when one is published)
    // replaces the destination. `progress` gets the share received at every full MiB,
    // then exactly 1.
    QCoro::Task<std::expected<DownloadedPackage, UpdateError>> download(const AppRelease &release,
                                                                        std::function<void(double)> progress);

    QString destinationFolder() const;

private:
    QNetworkReply *get(const QUrl &url, std::optional<std::chrono::milliseconds> timeout,
                       const std::vector<std::pair<QByteArray, QByteArray>> &headers = {});
    // The companion's first word, or none when it cannot be fetched or read.
    QCoro::Task<std::optional<QString>> fetchChecksum(const QUrl &url);

    struct LaterDeleter {
        void operator()(QNetworkAccessManager *network) const;
    };

    Configuration m_configuration;
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> m_network;
};
