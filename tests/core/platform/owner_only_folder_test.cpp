// Which folders the user's private files (store, ledgers, journal, settings copies) go into.
#include "platform/atomic_private_file.h"
#include "platform/owner_only.h"
#include "store/larkspur_persistence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FolderError = OwnerOnly::FolderError;

// An account that is not ours; only root can hand it anything.
constexpr uid_t anotherUser = 65534;

// The returned array is a temporary, but it lives until the end of the full expression, so
// native(x).constData() may be passed straight into a system call. Don't store that pointer on its
// own.
QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

// A scratch folder with the place the private folder goes and a folder elsewhere.
struct Scene {
    // Deleted with its contents when the Scene goes out of scope, so cases can't see each other's
    // folders or links.
    QTemporaryDir root;
    // Only a path: neither "data" nor "Private" exists until a case builds it or the code under
    // test does.
    QString place() const { return root.filePath(QStringLiteral("data/Private")); }
    QString elsewhere() const { return root.filePath(QStringLiteral("other-disk/Private")); }

    // A fatal assertion returns only from the function it stands in, so the test body has to check
    // for failures after calling a builder.
    void makeElsewhere() const { ASSERT_TRUE(QDir().mkpath(elsewhere())); }
    // The parent is made first because symlink() creates no folders. The target is stored as
    // given: it need not exist, and a relative one is resolved from the folder holding the link,
    // here "data".
    void linkPlaceTo(const QString &target) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(place()).path()));
        ASSERT_EQ(::symlink(native(target).constData(), native(place()).constData()), 0);
    }
};

// One arrangement of the disk and its outcome. An empty refusal means the folder must be accepted.
struct FolderCase {
    const char *name;
    std::function<void(const Scene &)> build;
    std::optional<FolderError> refusal;
    // Set where the arrangement itself needs chown or lchown to another account; such a case is
    // skipped unless run as root.
    bool needsAnotherUser = false;
};

// Found by GoogleTest through argument-dependent lookup; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const FolderCase &c, std::ostream *out) {
    *out << c.name;
}

// stat() follows links, so for a linked place this is the mode of the folder at the end. A failed
// call gives 0, which equals neither of the modes expected below.
mode_t modeOf(const QString &path) {
    struct stat status {};
    return ::stat(native(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

class PrivateFolder : public testing::TestWithParam<FolderCase> {};

} // namespace

TEST_P(PrivateFolder, IsUsedOnlyWhenItAndEveryLinkToItAreTheUsersOwn) {
    const FolderCase &c = GetParam();
    if (c.needsAnotherUser && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder or link to another account";
    }
    Scene scene;
    ASSERT_TRUE(scene.root.isValid());
    // Turns a fatal failure inside the builder into one here; otherwise the checks would run on a
    // half-built scene.
    ASSERT_NO_FATAL_FAILURE(c.build(scene));

    // One capture spans all three attempts, so the refusal branch can count how often the message
    // appears across them.
    testing::internal::CaptureStderr();
    const auto made = OwnerOnly::makeFolder(scene.place());
    const auto written =
        AtomicPrivateFile::write(scene.place() + QStringLiteral("/ledger.json"), QByteArrayLiteral("{}"));
    const auto store =
        LarkspurPersistence::openContainer(scene.place() + QStringLiteral("/Pebblewright.store"));
    const std::string said = testing::internal::GetCapturedStderr();

    if (c.refusal) {
        // makeFolder reports the precise reason, while the file writer reports the same refusal as
        // folderNotMade.
        EXPECT_EQ(made, std::unexpected(*c.refusal));
        EXPECT_EQ(written, std::unexpected(AtomicPrivateFile::Error::folderNotMade));
        EXPECT_FALSE(store.has_value());
        // Said once, naming the place, however often it is tried.
        const std::string path = QDir::cleanPath(scene.place()).toStdString();
        // The second search starts one character past the first hit, so it finds only a repeat of
        // the message.
        const auto first = said.find(path + " is not used");
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(path + " is not used", first + 1), std::string::npos) << said;
        // Where the place is a link, a write that ignored the refusal would have landed here.
        EXPECT_FALSE(QFileInfo::exists(scene.elsewhere() + QStringLiteral("/ledger.json")));
        return;
    }
    EXPECT_TRUE(made.has_value());
    // Fatal, because the checks below read the ledger back.
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(store.has_value());
    EXPECT_EQ(said, "");
    const QString ledger = scene.place() + QStringLiteral("/ledger.json");
    EXPECT_EQ(AtomicPrivateFile::read(ledger), QByteArrayLiteral("{}"));
    EXPECT_EQ(modeOf(ledger), 0600u);
    // A link is followed: the folder it leads to is the one made private.
    EXPECT_EQ(modeOf(scene.place()), 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    OwnerOnly, PrivateFolder,
    testing::Values(
        FolderCase{"RealFolder", [](const Scene &s) { ASSERT_TRUE(QDir().mkpath(s.place())); }, std::nullopt},
        FolderCase{"MissingFolder", [](const Scene &) {}, std::nullopt},
        FolderCase{"OwnLinkToOwnFolder",
                   [](const Scene &s) {
                       // The target starts at 0755, so finding 0700 afterwards shows that the mode
                       // was tightened through the link.
                       s.makeElsewhere();
                       ::chmod(native(s.elsewhere()).constData(), 0755);
                       s.linkPlaceTo(s.elsewhere());
                   },
                   std::nullopt},
        FolderCase{"RelativeLinksInARow",
                   [](const Scene &s) {
                       // The chain is data/Private -> Hop -> ../other-disk/Private. Both steps are
                       // resolved from "data", giving data/Hop and then other-disk/Private;
                       // resolving them from the working directory would miss both.
                       s.makeElsewhere();
                       s.linkPlaceTo(QStringLiteral("Hop"));
                       const QString hop = QFileInfo(s.place()).path() + QStringLiteral("/Hop");
                       ASSERT_EQ(::symlink("../other-disk/Private", native(hop).constData()), 0);
                   },
                   std::nullopt},
        FolderCase{"DanglingLink", [](const Scene &s) { s.linkPlaceTo(s.elsewhere()); },
                   FolderError::danglingLink},
        FolderCase{"FileInItsPlace",
                   [](const Scene &s) {
                       // Opening for writing creates an empty regular file under the very name the
                       // folder needs.
                       ASSERT_TRUE(QDir().mkpath(QFileInfo(s.place()).path()));
                       QFile file(s.place());
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                   },
                   FolderError::notMade},
        FolderCase{"FolderAnotherUserOwns",
                   [](const Scene &s) {
                       ASSERT_TRUE(QDir().mkpath(s.place()));
                       ASSERT_EQ(::chown(native(s.place()).constData(), anotherUser, anotherUser), 0);
                   },
                   FolderError::otherOwner, true},
        FolderCase{"OwnLinkToAnotherUsersFolder",
                   [](const Scene &s) {
                       // Without root, the system's own root folder is another account's.
                       if (::geteuid() != 0) {
                           // This case therefore runs for every account, with the owner mismatch
                           // coming from "/" instead of a chown.
                           s.linkPlaceTo(QStringLiteral("/"));
                           return;
                       }
                       s.makeElsewhere();
                       ASSERT_EQ(::chown(native(s.elsewhere()).constData(), anotherUser, anotherUser), 0);
                       s.linkPlaceTo(s.elsewhere());
                   },
                   FolderError::otherOwner},
        FolderCase{"AnotherUsersLinkToOwnFolder",
                   [](const Scene &s) {
                       s.makeElsewhere();
                       s.linkPlaceTo(s.elsewhere());
                       // lchown changes the link itself. chown would follow it and give away the
                       // folder, which has to stay ours for this case to differ from the previous
                       // one.
                       ASSERT_EQ(::lchown(native(s.place()).constData(), anotherUser, anotherUser), 0);
                   },
                   FolderError::otherOwner, true}),
    [](const testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });
