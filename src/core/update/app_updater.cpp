/*
 * Fetches release metadata and downloads packages with coroutines that wait on network replies.
 * Each request goes through get, which keeps redirects on https, and its reply is held by a
 * ReplyHandle that cleans up however the coroutine ends. A download streams into a temporary file
 * and a hash together, then fetches the published checksum, compares, and only then commits. The
 * updater must outlive a running download, which uses it again for the checksum request.
 */
#include "update/app_updater.h"

#include "platform/bundle_info.h"
#include "platform/commit_complete.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// A checksum file is one line; anything longer is not one.
constexpr qint64 checksumLimit = 64 * 1024;

bool isHttps(const QUrl &url) {
    return url.scheme() == QLatin1String("https");
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply) {
            // Only our own handlers (their context is the reply): the manager keeps its own.
            QObject::disconnect(reply, nullptr, reply, nullptr);
            // The disconnect above must come first: abort emits signals at once, and the handlers
            // refer to locals of a coroutine frame that may be going away. Deletion is deferred
            // because this can run inside one of the reply's own signals.
            if (!reply->isFinished()) {
                reply->abort();
            }
            reply->deleteLater();
        }
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Waits until the reply has finished. Every object lives in this frame: GCC 12 destroys
// temporaries of a co_await expression twice.
QCoro::Task<void> finished(QNetworkReply *reply) {
    auto wrapper = qCoro(reply);
    auto waiting = wrapper.waitForFinished();
    co_await std::move(waiting);
}

// Empty when no HTTP answer arrived at all, which is how callers tell a broken connection from an
// error answer by the server.
std::optional<int> httpStatus(QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

} // namespace

AppUpdater::Configuration AppUpdater::Configuration::standard() {
    Configuration configuration;
    configuration.service = QUrl(BundleInfo::releaseService());
    return configuration;
}

AppUpdater::AppUpdater(Configuration configuration)
    : m_configuration(std::move(configuration))
    , m_network(new QNetworkAccessManager()) {}

AppUpdater::~AppUpdater() = default;

void AppUpdater::LaterDeleter::operator()(QNetworkAccessManager *network) const {
    // An updater may end inside its last reply's finished signal: the manager (and the
    // reply it owns) must outlive that signal.
    network->deleteLater();
}

QString AppUpdater::repository() {
    return QStringLiteral("Halvard/brisklet");
}

QString AppUpdater::currentVersion() {
    const QString version = BundleInfo::shortVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

std::optional<QString> AppUpdater::plainFileName(const QString &assetName) {
    // Keeps the saved file inside the destination folder by taking what follows the last slash and
    // dropping leading dots. "../../.x.deb" becomes "x.deb"; "a/.." and "a/" leave nothing and
    // give nullopt.
    QString name = assetName.section(u'/', -1);
    while (name.startsWith(u'.')) {
        name.remove(0, 1);
    }
    if (name.isEmpty() || name.contains(QChar(0))) {
        return std::nullopt;
    }
    return name;
}

QString AppUpdater::destinationFolder() const {
    if (!m_configuration.downloadFolder.isEmpty()) {
        return m_configuration.downloadFolder;
    }
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::tempPath() : downloads;
}

QNetworkReply *AppUpdater::get(const QUrl &url, std::optional<std::chrono::milliseconds> timeout,
                               const std::vector<std::pair<QByteArray, QByteArray>> &headers) {
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, so the handler
    // connected below is what lets a redirected request go on.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    if (m_configuration.ssl) {
        request.setSslConfiguration(*m_configuration.ssl);
    }
    if (timeout) {
        // Counts time without any transfer, not the total. When it runs out, the reply is aborted
        // and ends with OperationCanceledError. Without a timeout, a stalled transfer is not cut
        // off here.
        request.setTransferTimeout(int(timeout->count()));
    }
    QNetworkReply *reply = m_network->get(request);
    // Follow a redirect only while it stays on https.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        // A relative target is completed against the current address before its scheme is tested;
        // an absolute one stays as it is.
        if (isHttps(reply->url().resolved(target))) {
            Q_EMIT reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
    return reply;
}

QCoro::Task<std::expected<AppRelease, UpdateError>> AppUpdater::latestRelease() {
    QUrl url = m_configuration.service;
    if (!isHttps(url)) {
        co_return std::unexpected(UpdateError::network);
    }
    // Drops one trailing slash so that service paths "/api/" and "/api" both lead to
    // "/api/repos/...".
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + QStringLiteral("/repos/") +
                repository() + QStringLiteral("/releases/latest"));
    ReplyHandle reply(get(url, m_configuration.metadataTimeout,
                          {{"User-Agent", "Brisklet"}, {"Accept", "application/vnd.github+json"}}));
    co_await finished(reply.get());
    // An HTTP error answer still has a body; it fails when it does not decode.
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        (reply->error() != QNetworkReply::NoError && !httpStatus(reply.get()))) {
        // A cancelled reply counts as a network failure even if a status had arrived, since a
        // timeout or a refused redirect ends this way and the body may be cut short.
        co_return std::unexpected(UpdateError::network);
    }
    co_return AppRelease::fromMetadata(reply->readAll());
}

// Gives the first word of the checksum file. The failures it detects all give nullopt rather than
// an error, which lets the download finish unverified.
QCoro::Task<std::optional<QString>> AppUpdater::fetchChecksum(const QUrl &url) {
    if (!isHttps(url)) {
        co_return std::nullopt;
    }
    ReplyHandle reply(get(url, std::nullopt));
    QNetworkReply *raw = reply.get();
    QByteArray body;
    bool tooLong = false;
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&, raw] {
        body += raw->readAll();
        if (body.size() > checksumLimit) {
            // Set before the abort, which finishes the reply; the check after the wait then
            // rejects the partial body even if a status had arrived.
            tooLong = true;
            raw->abort();
        }
    });
    co_await finished(raw);
    // Picks up bytes that arrived after the last readyRead.
    body += raw->readAll();
    if (tooLong || (raw->error() != QNetworkReply::NoError && !httpStatus(raw))) {
        co_return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        co_return std::nullopt;
    }
    // In "abc123  app.deb" the two spaces enclose an empty piece, which is skipped, leaving
    // "abc123" first.
    const QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        co_return std::nullopt;
    }
    co_return pieces.first();
}

// The caller must keep release alive until the task ends, as it is read again after the waits.
// Progress never falls and ends at 1.0 once the bytes are in, but a checksum mismatch or a failed
// commit can still follow, so 1.0 does not mean success.
QCoro::Task<std::expected<DownloadedPackage, UpdateError>>
AppUpdater::download(const AppRelease &release, std::function<void(double)> progress) {
    const auto name = plainFileName(release.assetName);
    if (!isHttps(release.packageUrl) || !name) {
        co_return std::unexpected(UpdateError::downloadFailed);
    }
    const QString folder = destinationFolder();
    if (!QDir().mkpath(folder)) {
        co_return std::unexpected(UpdateError::fileSystem);
    }
    const QString destination = QDir(folder).filePath(*name);
    // Written next to the destination and renamed over it only when complete and verified;
    // dropping it unfinished removes the temporary file.
    QSaveFile file(destination);
    // Without the fallback, open fails when no temporary file can be made, instead of overwriting
    // the destination in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        co_return std::unexpected(UpdateError::fileSystem);
    }

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A claimed size of zero or less becomes 1.0, which avoids dividing by zero below.
    const double expected = release.size < 1 ? 1.0 : double(release.size);
    qint64 received = 0;
    qint64 reportedSteps = 0;
    // Set before each abort in take, so that the real cause is kept; the abort alone would look
    // like a network error afterwards.
    std::optional<UpdateError> failure;
    bool statusChecked = false;

    ReplyHandle reply(get(release.packageUrl, std::nullopt));
    QNetworkReply *raw = reply.get();
    // Runs for each readyRead and once more after the reply has finished, moving whatever is
    // waiting into the file and the hash.
    auto take = [&] {
        // An abort can raise further signals, so nothing more is written once a failure is known.
        if (failure) {
            return;
        }
        if (!statusChecked) {
            // Checked before the first byte is written, so the body of an error page never ends up
            // in the package. An absent status also counts as not 200.
            if (httpStatus(raw) != 200) {
                failure = UpdateError::downloadFailed;
                raw->abort();
                return;
            }
            statusChecked = true;
        }
        const QByteArray bytes = raw->readAll();
        if (bytes.isEmpty()) {
            return;
        }
        if (file.write(bytes) != bytes.size()) {
            failure = UpdateError::fileSystem;
            raw->abort();
            return;
        }
        hash.addData(bytes);
        received += bytes.size();
        // A large chunk can cross several steps, and each is reported in turn. With a progressStep
        // of 100 and a size of 400, going from 50 to 250 bytes reports 0.25 and then 0.5. The
        // claimed size may be too small, hence the cap at 1.0.
        while (received / progressStep > reportedSteps) {
            ++reportedSteps;
            if (progress) {
                progress(std::min(1.0, double(reportedSteps * progressStep) / expected));
            }
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    co_await finished(raw);
    // Takes bytes left without a readyRead of their own. After an error the data is incomplete, so
    // it is left alone.
    if (!failure && raw->error() == QNetworkReply::NoError) {
        take();
    }
    if (!failure) {
        // Covers what take did not see, such as an error answer with an empty body. The status is
        // tested first because Qt reports an error for a 404 as well, which should give
        // downloadFailed; a transfer that breaks off after a 200 gives network.
        const auto status = httpStatus(raw);
        if (status && *status != 200) {
            failure = UpdateError::downloadFailed;
        } else if (raw->error() != QNetworkReply::NoError || !status) {
            failure = UpdateError::network;
        }
    }
    // Disconnects the handlers, which refer to the file and hash, before either is used further.
    reply.reset();
    if (failure) {
        file.cancelWriting();
        co_return std::unexpected(*failure);
    }
    if (progress) {
        progress(1.0);
    }

    bool verified = false;
    if (release.sha256Url) {
        const auto published = co_await fetchChecksum(*release.sha256Url);
        if (published) {
            const QString digest = QString::fromLatin1(hash.result().toHex());
            // The digest is lower-case hex, while a published one may be upper-case.
            if (published->compare(digest, Qt::CaseInsensitive) != 0) {
                file.cancelWriting();
                co_return std::unexpected(UpdateError::checksumMismatch);
            }
            verified = true;
        }
    }
    // Nothing has replaced the destination before this point, so a package already saved under
    // that name survives all the failures above.
    if (!commitComplete(file, received)) {
        co_return std::unexpected(UpdateError::fileSystem);
    }
    co_return DownloadedPackage{destination, verified};
}
