/*
 * Implements the cloud database on a plain folder, with one subfolder per container and zone and
 * one file per record. Public methods copy the shared state pointer where they need it, run the
 * blocking work on the thread pool and await the result. Inside State, requests share a cache per
 * zone: list() refreshes the file names and identities, record() reads a version's content once,
 * and changes() pages through the result by time and file name. fetch() and save() feed the same
 * cache. One mutex guards the caches and the set of saved zones.
 */
#include "platform/cloud/folder_cloud_database.h"

#include "platform/cloud/cloud_file_name.h"
#include "platform/cloud/cloud_record_file.h"
#include "platform/cloud/folder_cloud_account.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

using Identity = CloudRecordFile::Identity;

// A zone listing is trusted again only when the folder did not change in the
// last seconds: a change within one tick of the file system's clock would
// leave the folder's times as they were.
constexpr qint64 settleNs = 2'000'000'000;
// Changes "since" a token reach back this far, so a file renamed into place
// just before the listing is not missed; a record reported twice is harmless.
constexpr qint64 tokenOverlapNs = 2'000'000'000;

// The coarse clock moves in ticks, as file times on common Linux file systems do. A finer clock
// could run ahead of the time given to a file written just afterwards.
qint64 coarseNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What is known of one version of a file. Only decoded records are stored in it; a failure leaves
// the record empty, so the next request tries the file again.
struct CachedFile {
    QString recordName;
    Identity identity;
    // Empty until the content was read for this identity.
    std::optional<std::expected<CloudRecord, CloudDatabaseError>> record;
};

// Used with State::mutex held. The folder identity is empty while the listing may not be reused.
// fetch() and save() add files between listings, and a full pass of list() drops those that are
// gone.
struct ZoneCache {
    std::optional<Identity> folder;
    // The reading the current listing was made for: later pages of it use it as it is.
    qint64 snapshotNs = 0;
    // File name → what was seen of it; holds exactly the last listing's record files.
    std::map<QString, CachedFile> files;
    // The files whose content is not read well yet, and no file changed later
    // than newestNs: a pass with nothing new walks neither the listing nor files.
    std::set<QString> unread;
    qint64 newestNs = 0;

    // Keeps unread and newestNs in step with a file just added or changed.
    void note(const QString &fileName, const CachedFile &file) {
        if (file.record && file.record->has_value()) {
            unread.erase(fileName);
        } else {
            unread.insert(fileName);
        }
        // Only grows between full listings, so it may be later than the newest file but not
        // earlier. Too late a value costs changes() one needless walk; too early a value would
        // hide a change.
        newestNs = std::max({newestNs, file.identity.changedNs, file.identity.modifiedNs});
    }
};

// "1 <floor ns> <snapshot ns> <cursor file name>": the changes since the floor
// as listed at the snapshot, continuing after the cursor.
struct Token {
    qint64 floorNs = 0;
    qint64 snapshotNs = 0;
    QString cursor;

    QByteArray encode() const {
        return "1 " + QByteArray::number(floorNs) + ' ' + QByteArray::number(snapshotNs) + ' ' +
               cursor.toUtf8();
    }
    static std::optional<Token> decode(const QByteArray &data) {
        const QList<QByteArray> parts = data.split(' ');
        // A finished reading's token, such as "1 5000 0 ", still splits into four parts, the last
        // one empty. Cursors are escaped file names and hold no space, so they stay in one part.
        if (parts.size() != 4 || parts[0] != "1") {
            return std::nullopt;
        }
        bool floorOk = false;
        bool snapshotOk = false;
        Token token{parts[1].toLongLong(&floorOk), parts[2].toLongLong(&snapshotOk),
                    QString::fromUtf8(parts[3])};
        if (!floorOk || !snapshotOk) {
            return std::nullopt;
        }
        return token;
    }
};

// The limit counts escaped bytes, not characters: "é" becomes "%C3%A9" and takes six, so 33 of
// them fit (198) and 34 do not (204).
bool validName(const QString &name) {
    // One file name, with room for the suffix and the temporary prefix.
    return !name.isEmpty() && CloudFileName::escape(name).toLatin1().size() <= 200;
}

} // namespace

// Held by shared pointer, so a task still running on the pool keeps it alive after the database
// object is gone. Root, container and page size are set in the constructor and only read later,
// and the read counter is atomic, so these need no lock.
struct FolderCloudDatabase::State {
    QString root;
    QString container;
    int pageSize = 200;
    std::mutex mutex;
    std::map<QString, ZoneCache> zones;
    // Zones saved through this object: saving one again costs no file work, and
    // the next request on it makes its folder again if it went missing.
    std::set<QString> savedZones;
    std::atomic<qint64> recordReads{0};

    QString zoneFolder(const QString &zone) const {
        // Root "/s", container "c.x" and zone "a b" give "/s/c.x/a%20b".
        return root + u'/' + CloudFileName::escape(container) + u'/' + CloudFileName::escape(zone);
    }

    // The zone's folder, made again when the zone was saved here; called with the mutex held.
    bool ensureSaved(const QString &zone, const QString &folder) const {
        // The folder of a zone not saved here is left missing, so that the caller can report
        // zoneNotFound instead of creating the zone unasked.
        return !savedZones.contains(zone) || CloudRecordFile::makeFolder(folder);
    }

    // The record of a file version, read once per version.
    std::expected<CloudRecord, CloudDatabaseError> record(const QString &zone, const QString &folder,
                                                          const QString &fileName, const QString &recordName,
                                                          ZoneCache &cache, CachedFile &cached) {
        // Needs the mutex held and an entry whose identity was already noted. A failed read can
        // then return without noting it, as the file is still in the unread set.
        if (cached.record) {
            return *cached.record;
        }
        const auto read =
            CloudRecordFile::read(folder + u'/' + fileName, CloudRecordFile::Source::sharedRecord);
        if (!read) {
            // ENOENT here means that the file went away after it was listed or looked up.
            return std::unexpected(errno == ENOENT ? CloudDatabaseError::unknownItem
                                                   : CloudDatabaseError::unreadableRecord);
        }
        ++recordReads;
        // The file may have been replaced since it was listed. Taking the identity from the read
        // keeps the change tag matched to these bytes.
        cached.identity = read->identity;
        const auto decoded = CloudRecordFile::decode(read->bytes);
        if (!decoded) {
            // Left unremembered: a record still arriving is read again next time.
            cache.note(fileName, cached);
            return std::unexpected(CloudDatabaseError::unreadableRecord);
        }
        cached.record = CloudRecord{CloudRecordID{zone, recordName}, decoded->recordType, decoded->payload,
                                    read->identity.changeTag()};
        cache.note(fileName, cached);
        return *cached.record;
    }

    // Refreshes the zone's listing.
    std::expected<void, CloudDatabaseError> list(const QString &folder, ZoneCache &cache) {
        const QByteArray path = QFile::encodeName(folder);
        struct stat folderInfo {};
        const int statResult = ::stat(path.constData(), &folderInfo);
        if (statResult != 0 || !S_ISDIR(folderInfo.st_mode)) {
            // Copied before the cache is cleared, which may change errno. A path that exists but
            // is no folder sets no errno, so ENOTDIR stands in and also ends as zoneNotFound.
            const int error = statResult != 0 ? errno : ENOTDIR;
            cache = ZoneCache{};
            return std::unexpected(error == ENOENT || error == ENOTDIR ? CloudDatabaseError::zoneNotFound
                                                                       : CloudDatabaseError::storageFailure);
        }
        const Identity folderIdentity = CloudRecordFile::identity(folderInfo);
        // A folder changed 1.5 s ago is not settled, one changed 2.5 s ago is. A time in the
        // future gives a negative difference and so also forces a full listing.
        const bool settled =
            coarseNowNs() - std::max(folderIdentity.modifiedNs, folderIdentity.changedNs) > settleNs;
        // Relies on writers renaming new files into place, as CloudRecordFile::write() does: that
        // changes the folder's times, while writing into an existing file does not.
        if (settled && cache.folder == folderIdentity) {
            // Names unchanged; only files not yet read well are looked at again.
            for (const QString &fileName : std::set<QString>(cache.unread)) {
                const auto known = cache.files.find(fileName);
                if (known == cache.files.end()) {
                    cache.unread.erase(fileName);
                    continue;
                }
                CachedFile &cached = known->second;
                struct stat info {};
                if (::stat(QFile::encodeName(folder + u'/' + fileName).constData(), &info) == 0) {
                    // The new times matter as much as the content: a file completed in place must
                    // pass the floor check in changes() to be reported.
                    cached = CachedFile{cached.recordName, CloudRecordFile::identity(info), std::nullopt};
                    cache.note(fileName, cached);
                }
            }
            return {};
        }
        DIR *dir = ::opendir(path.constData());
        if (!dir) {
            return std::unexpected(CloudDatabaseError::storageFailure);
        }
        std::map<QString, CachedFile> files;
        while (dirent *entry = ::readdir(dir)) {
            const QString fileName = QFile::decodeName(entry->d_name);
            // A file name seen before keeps its record name, which saves unescaping it on every
            // full pass.
            const auto known = cache.files.find(fileName);
            std::optional<QString> recordName;
            if (known != cache.files.end()) {
                recordName = known->second.recordName;
            } else {
                recordName = CloudFileName::recordName(fileName);
            }
            if (!recordName) {
                continue;
            }
            struct stat info {};
            // Looks at the entry itself and not at a link's target, so links and folders named
            // like records stay out of the listing.
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode)) {
                continue;
            }
            const Identity identity = CloudRecordFile::identity(info);
            // An unchanged file keeps its decoded content. Moving it empties the old entry, which
            // is fine only because the whole map is replaced below.
            if (known != cache.files.end() && known->second.identity == identity) {
                files.emplace(fileName, std::move(known->second));
            } else {
                files.emplace(fileName, CachedFile{*recordName, identity, std::nullopt});
            }
        }
        ::closedir(dir);
        // Rebuilt from the new listing, so deleted files leave neither an unread name nor a newest
        // time behind.
        cache.unread.clear();
        cache.newestNs = 0;
        for (const auto &[fileName, cached] : files) {
            cache.note(fileName, cached);
        }
        cache.files = std::move(files);
        // This identity was taken before the names were read. A change made during the pass
        // therefore gives the folder another identity, and the next call lists it again.
        cache.folder = settled ? std::optional(folderIdentity) : std::nullopt;
        return {};
    }

    // Without a token the floor is 0 and every record counts as changed. With 450 records and a
    // page size of 200, the pages hold 200, 200 and 50, and the first two set moreComing. The last
    // token carries only a new floor, from which the next reading starts. Expects a zone name that
    // zoneChanges() has checked.
    std::expected<CloudZoneChanges, CloudDatabaseError>
    changes(const QString &zone, const std::optional<CloudChangeToken> &since) {
        Token token;
        if (since) {
            const auto decoded = Token::decode(since->data);
            if (!decoded) {
                return std::unexpected(CloudDatabaseError::invalidArguments);
            }
            token = *decoded;
        }
        const bool continuing = !token.cursor.isEmpty();
        if (!continuing) {
            // Taken before the listing, so a file that arrives while names are being read lies
            // after the next floor and is reported next time.
            token.snapshotNs = coarseNowNs();
        }
        const QString folder = zoneFolder(zone);
        std::lock_guard lock(mutex);
        if (!ensureSaved(zone, folder)) {
            return std::unexpected(CloudDatabaseError::storageFailure);
        }
        ZoneCache &cache = zones[zone];
        // Later pages reuse the listing made for their snapshot. If another reading has replaced
        // it, or this object has none yet, the folder is listed again and the cursor still works,
        // being a file name and not a position.
        if (!continuing || cache.snapshotNs != token.snapshotNs) {
            if (auto listed = list(folder, cache); !listed) {
                return std::unexpected(listed.error());
            }
            cache.snapshotNs = token.snapshotNs;
        }
        CloudZoneChanges page;
        // The newest time is an upper bound, so if it lies before the floor no file can have
        // changed.
        if (!continuing && cache.newestNs < token.floorNs) {
            page.token = CloudChangeToken{Token{token.snapshotNs - tokenOverlapNs, 0, {}}.encode()};
            return page;
        }
        // Starts strictly after the cursor, which works even if that file has since been deleted.
        auto it = continuing ? cache.files.upper_bound(token.cursor) : cache.files.begin();
        QString last;
        for (; it != cache.files.end(); ++it) {
            // Uses the later of the two times: a sync tool may restore an old modification time,
            // but the change time still shows when the file arrived here.
            if (std::max(it->second.identity.changedNs, it->second.identity.modifiedNs) < token.floorNs) {
                continue;
            }
            // Tested after the floor check, so moreComing is set only when another changed record
            // follows. Exactly 200 changes fit on one page with no empty page after it.
            if (page.modified.size() == pageSize) {
                page.moreComing = true;
                break;
            }
            const QString &name = it->second.recordName;
            // A record that cannot be read puts its error into its own entry and does not fail the
            // page. record() adds nothing to the files map, so the iterator stays valid.
            page.modified.append(
                {CloudRecordID{zone, name}, record(zone, folder, it->first, name, cache, it->second)});
            last = it->first;
        }
        if (page.moreComing) {
            page.token = CloudChangeToken{Token{token.floorNs, token.snapshotNs, last}.encode()};
        } else {
            // A snapshot at 10 s gives a floor of 8 s for the next reading.
            page.token = CloudChangeToken{Token{token.snapshotNs - tokenOverlapNs, 0, {}}.encode()};
        }
        return page;
    }

    std::expected<CloudRecord, CloudDatabaseError> fetch(const CloudRecordID &id) {
        if (!validName(id.zoneName) || !validName(id.recordName)) {
            return std::unexpected(CloudDatabaseError::invalidArguments);
        }
        const QString folder = zoneFolder(id.zoneName);
        const QString fileName = CloudFileName::recordFile(id.recordName);
        {
            // The block ends this lock before the function locks the same mutex again below;
            // std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mutex);
            if (!ensureSaved(id.zoneName, folder)) {
                return std::unexpected(CloudDatabaseError::storageFailure);
            }
        }
        struct stat info {};
        if (::lstat(QFile::encodeName(folder + u'/' + fileName).constData(), &info) != 0) {
            // Copied first, as the folder check below may change errno.
            const int error = errno;
            if (!QFileInfo(folder).isDir()) {
                return std::unexpected(CloudDatabaseError::zoneNotFound);
            }
            return std::unexpected(error == ENOENT ? CloudDatabaseError::unknownItem
                                                   : CloudDatabaseError::storageFailure);
        }
        std::lock_guard lock(mutex);
        ZoneCache &cache = zones[id.zoneName];
        const Identity identity = CloudRecordFile::identity(info);
        CachedFile &cached = cache.files[fileName];
        // An empty record name marks an entry that the line above just created, since valid names
        // are not empty. A different identity means a new version, so the old content is dropped.
        if (cached.recordName.isEmpty() || !(cached.identity == identity)) {
            cached = CachedFile{id.recordName, identity, std::nullopt};
            cache.note(fileName, cached);
        }
        return record(id.zoneName, folder, fileName, id.recordName, cache, cached);
    }

    std::expected<CloudRecord, CloudDatabaseError> save(const CloudRecord &record, CloudSavePolicy policy) {
        // An empty type is refused because decode() could not read the file back.
        if (!validName(record.id.zoneName) || !validName(record.id.recordName) ||
            record.recordType.isEmpty()) {
            return std::unexpected(CloudDatabaseError::invalidArguments);
        }
        const QString folder = zoneFolder(record.id.zoneName);
        // Held from the tag check to the cache update, so two saves through this object cannot
        // both succeed on the same old tag.
        std::lock_guard lock(mutex);
        if (!ensureSaved(record.id.zoneName, folder)) {
            return std::unexpected(CloudDatabaseError::storageFailure);
        }
        if (!QFileInfo(folder).isDir()) {
            return std::unexpected(CloudDatabaseError::zoneNotFound);
        }
        const QString fileName = CloudFileName::recordFile(record.id.recordName);
        auto mode = CloudRecordFile::Replace::always;
        // With this policy an empty tag means "create", and Replace::never makes an existing file
        // win. A tag means "replace that version", so a missing file or a different tag is a
        // conflict. Under changedKeys the tag is ignored.
        if (policy == CloudSavePolicy::ifServerRecordUnchanged) {
            if (record.changeTag.isEmpty()) {
                mode = CloudRecordFile::Replace::never;
            } else {
                struct stat info {};
                if (::stat(QFile::encodeName(folder + u'/' + fileName).constData(), &info) != 0 ||
                    CloudRecordFile::identity(info).changeTag() != record.changeTag) {
                    return std::unexpected(CloudDatabaseError::serverRecordChanged);
                }
            }
        }
        const auto written = CloudRecordFile::write(
            folder, fileName, CloudRecordFile::encode(record.recordType, record.payload), mode);
        if (!written) {
            return std::unexpected(written.error());
        }
        CloudRecord stored = record;
        stored.changeTag = written->changeTag();
        ZoneCache &cache = zones[record.id.zoneName];
        CachedFile &cached = cache.files[fileName];
        // Caching the content saves a later fetch() from reading the file while its identity stays
        // the same. Records saved here also appear in changes(), like those of others.
        cached = CachedFile{record.id.recordName, *written, stored};
        cache.note(fileName, cached);
        return stored;
    }
};

FolderCloudDatabase::FolderCloudDatabase(QString root, QString containerIdentifier, int pageSize)
    : m_state(std::make_shared<State>()) {
    m_state->root = std::move(root);
    m_state->container = std::move(containerIdentifier);
    // A page size of 0 would end each page before its first record with an empty cursor, so a
    // caller following moreComing would start over without end.
    m_state->pageSize = std::max(1, pageSize);
}

FolderCloudDatabase::~FolderCloudDatabase() = default;

QString FolderCloudDatabase::root() const {
    return m_state->root;
}

// Counts files whose bytes were read, damaged ones included; answers from the cache add nothing.
qint64 FolderCloudDatabase::recordFileReads() const {
    return m_state->recordReads.load();
}

// Depends on account() being overridden in this class: the base version calls accountStatus(), and
// the two would call each other endlessly.
CloudDatabase::Result<CloudAccountStatus> FolderCloudDatabase::accountStatus() {
    // Tasks are named locals, as GCC 12 mishandles temporaries in co_await expressions.
    auto reading = account();
    const auto read = co_await reading;
    if (!read) {
        co_return std::unexpected(read.error());
    }
    co_return read->status;
}

CloudDatabase::Result<QString> FolderCloudDatabase::accountID() {
    auto reading = account();
    const auto read = co_await reading;
    if (!read) {
        co_return std::unexpected(read.error());
    }
    if (read->status != CloudAccountStatus::available) {
        co_return std::unexpected(CloudDatabaseError::notAuthenticated);
    }
    co_return read->accountID;
}

// Status and id from one reading of the account file, on the thread pool.
CloudDatabase::Result<CloudAccountReading> FolderCloudDatabase::account() {
    const QString root = m_state->root;
    auto future = QtConcurrent::run([root] { return FolderCloudAccount::read(root); });
    const auto reading = co_await future;
    if (reading.status != CloudAccountStatus::available) {
        co_return CloudAccountReading{reading.status, {}};
    }
    co_return CloudAccountReading{reading.status, reading.accountID};
}

CloudDatabase::Result<void> FolderCloudDatabase::saveZone(QString zoneName) {
    if (!validName(zoneName)) {
        co_return std::unexpected(CloudDatabaseError::invalidArguments);
    }
    auto state = m_state;
    {
        // The lock must end before the co_await below, since the pool task takes the same mutex.
        std::lock_guard lock(state->mutex);
        if (state->savedZones.contains(zoneName)) {
            co_return {};
        }
    }
    const QString folder = state->zoneFolder(zoneName);
    auto future = QtConcurrent::run([state, zoneName, folder] {
        if (!CloudRecordFile::makeFolder(folder)) {
            return false;
        }
        std::lock_guard lock(state->mutex);
        // Entered only once the folder exists, so after a failure the next saveZone() tries again.
        state->savedZones.insert(zoneName);
        return true;
    });
    const bool made = co_await future;
    if (!made) {
        co_return std::unexpected(CloudDatabaseError::storageFailure);
    }
    co_return {};
}

CloudDatabase::Result<CloudZoneChanges>
FolderCloudDatabase::zoneChanges(QString zoneName, std::optional<CloudChangeToken> since) {
    // Checked here because changes() does not check the name, whereas fetch() and save() check
    // their own.
    if (!validName(zoneName)) {
        co_return std::unexpected(CloudDatabaseError::invalidArguments);
    }
    auto state = m_state;
    auto future = QtConcurrent::run([state, zoneName, since] { return state->changes(zoneName, since); });
    co_return co_await future;
}

CloudDatabase::Result<CloudRecord> FolderCloudDatabase::fetchRecord(CloudRecordID id) {
    auto state = m_state;
    auto future = QtConcurrent::run([state, id] { return state->fetch(id); });
    co_return co_await future;
}

CloudDatabase::Result<CloudRecord> FolderCloudDatabase::saveRecord(CloudRecord record,
                                                                   CloudSavePolicy policy) {
    auto state = m_state;
    // The record is copied into the task, so the pool thread does not depend on the caller's
    // object.
    auto future = QtConcurrent::run([state, record, policy] { return state->save(record, policy); });
    co_return co_await future;
}
