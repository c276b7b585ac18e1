/*
 * Exercises UserDefaults on settings files in temporary folders: typed reads, immediate writes,
 * change signals, file permissions and recovery from damaged files. The damage tests write raw
 * bytes first, then open the settings, store a value and compare the copy set aside with the
 * original bytes. They run both for a file given by path and for the application's standard
 * location. The latter redirects Qt's process-wide settings folder, which must happen before the
 * settings are opened and be undone afterwards.
 */
#include "platform/user_defaults.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
    // The file doesn't exist until something is stored through this path.
    QString path() const { return dir.filePath(QStringLiteral("s.conf")); }
};

} // namespace

TEST(UserDefaults, TypedReadsTreatWronglyTypedValuesAsAbsent) {
    Fixture f;
    UserDefaults defaults(f.path());
    defaults.setValue(QStringLiteral("flag"), true);
    defaults.setValue(QStringLiteral("count"), 42);
    defaults.setValue(QStringLiteral("name"), QStringLiteral("abc"));

    // A fresh instance reads what the file holds, as another process would.
    UserDefaults reread(f.path());
    EXPECT_EQ(reread.boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(reread.integer(QStringLiteral("count")), 42);
    EXPECT_EQ(reread.string(QStringLiteral("name")), QStringLiteral("abc"));
    // "abc" is present but is no number or boolean. The reads give no value instead of 0 or false,
    // so a caller's fallback applies just as for a missing key.
    EXPECT_EQ(reread.integer(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(reread.boolean(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(reread.real(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(reread.string(QStringLiteral("missing")), std::nullopt);
}

TEST(UserDefaults, WritesReachTheFileBeforeReturning) {
    Fixture f;
    UserDefaults defaults(f.path());
    defaults.setValue(QStringLiteral("draftRecoveryBuffer"), QStringLiteral("half a thought"));
    // The writing object is still alive here, so the check doesn't depend on its destructor having
    // saved anything.
    QSettings onDisk(f.path(), QSettings::NativeFormat);
    EXPECT_EQ(onDisk.value(QStringLiteral("draftRecoveryBuffer")).toString(),
              QStringLiteral("half a thought"));
}

TEST(UserDefaults, ChangedFiresOnlyWhenTheValueChanges) {
    Fixture f;
    UserDefaults defaults(f.path());
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setValue(QStringLiteral("k"), QStringLiteral("a"));
    defaults.setValue(QStringLiteral("k"), QStringLiteral("a"));
    defaults.setValue(QStringLiteral("k"), QStringLiteral("b"));
    defaults.remove(QStringLiteral("k"));
    defaults.remove(QStringLiteral("k"));
    // The three are the first "a", the change to "b" and the first removal. Storing "a" again and
    // removing an absent key are silent.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("k"));
}

TEST(UserDefaults, TheFileIsOnlyEverReadableByItsOwner) {
    // The file holds the pairing code.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    Fixture f;
    UserDefaults defaults(f.path());
    defaults.setValue(QStringLiteral("Brisklet.remotePairingCode"), QStringLiteral("123456"));
    // The mask keeps only the group and other bits, so an empty result means that nobody but the
    // owner has access. It is checked after the first write and after an overwrite, since either
    // could create a file with fresh permissions.
    EXPECT_EQ(QFile::permissions(f.path()) & others, QFile::Permissions());
    defaults.setValue(QStringLiteral("Brisklet.remotePairingCode"), QStringLiteral("654321"));
    EXPECT_EQ(QFile::permissions(f.path()) & others, QFile::Permissions());

    // A file an earlier version left readable is tightened by the next write or removal.
    QFile::setPermissions(f.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Goes through remove() instead of setValue(), so the removal path has to tighten the mode as
    // well.
    defaults.remove(QStringLiteral("Brisklet.remotePairingCode"));
    EXPECT_EQ(QFile::permissions(f.path()) & others, QFile::Permissions());
}

namespace {

// The bytes found on disk and what must happen to them when the settings are opened and then
// written.
struct SettingsFileCase {
    const char *name;
    QByteArray bytes;
    // True if the bytes count as damage and a copy must appear; false if the file has to be used
    // without a copy or a note.
    bool keptAside;
    // A setting Qt reads from the damaged file, and its value.
    std::optional<std::pair<QString, QString>> readable;
    // Whether Qt reads any setting at all (garbage can read as keys of its own).
    bool readsSomething;
};

void PrintTo(const SettingsFileCase &c, std::ostream *out) {
    *out << c.name;
}

// Which file the settings live in: one given by path (tests, tools), or the application's own.
enum class SettingsLocation { givenFile, standard };

void PrintTo(SettingsLocation location, std::ostream *out) {
    *out << (location == SettingsLocation::standard ? "standard location" : "given file");
}

// Every byte value from 255 down to 0, four times over: 1024 bytes that include zeros, line ends
// and bytes that aren't valid UTF-8.
QByteArray binaryGarbage() {
    QByteArray bytes;
    for (int round = 0; round < 4; ++round) {
        // An int, because an unsigned char would never go below 0 and the loop would not end.
        for (int value = 255; value >= 0; --value) {
            bytes.append(static_cast<char>(value));
        }
    }
    return bytes;
}

} // namespace

class DamagedSettingsFile : public testing::TestWithParam<std::tuple<SettingsFileCase, SettingsLocation>> {
protected:
    // setPath affects only QSettings objects made later, so it has to run before openSettings().
    void SetUp() override {
        if (location() == SettingsLocation::standard) {
            // Qt reads the configuration folder once per process; point it at the temp home's.
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               home.filePath(QStringLiteral(".config")));
        }
    }
    // The path is static state of the whole process; left in place, it would point later tests at
    // a deleted folder.
    void TearDown() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, realConfigFolder);
    }

    SettingsLocation location() const { return std::get<1>(GetParam()); }
    QString folder() const {
        return location() == SettingsLocation::standard
                   ? home.filePath(QStringLiteral(".config/Pebblewright"))
                   : home.path();
    }
    // For the standard location this has to match the path UserDefaults picks by itself; the test
    // compares it with fileName().
    QString path() const {
        return QDir(folder()).filePath(location() == SettingsLocation::standard
                                           ? QStringLiteral("Pebblewright.conf")
                                           : QStringLiteral("s.conf"));
    }
    // The default constructor finds its own file, while the other takes the path. Both must treat
    // damage alike, so the test body never needs to know which one it got.
    std::unique_ptr<UserDefaults> openSettings() const {
        return location() == SettingsLocation::standard ? std::make_unique<UserDefaults>()
                                                        : std::make_unique<UserDefaults>(path());
    }

    // Taken before the temp home replaces the environment.
    const QString realConfigFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Must stay below realConfigFolder: members are initialised in declaration order, and the real
    // folder can't be looked up once the home is replaced.
    TempHome home;
};

TEST_P(DamagedSettingsFile, IsKeptAsAnIdenticalCopyBeforeAnythingWritesIt) {
    const SettingsFileCase &c = std::get<0>(GetParam());
    // The damaged file is written directly, before any UserDefaults exists that could create its
    // folder.
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        // The inner scope closes the file, so all its bytes are on disk before the settings open
        // it.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }

    // Starts before the settings are opened, so the note is caught whether opening or writing
    // prints it.
    testing::internal::CaptureStderr();
    {
        auto defaults = openSettings();
        EXPECT_EQ(defaults->fileName(), path());
        if (c.readable) {
            EXPECT_EQ(defaults->string(c.readable->first), c.readable->second);
        }
        // The write that would destroy the damaged bytes if no copy had been made by then.
        defaults->setValue(QStringLiteral("Brisklet.remotePairingCode"), QStringLiteral("123456"));
    }
    const std::string said = testing::internal::GetCapturedStderr();

    const QString name = QFileInfo(path()).fileName();
    const QStringList copies =
        QDir(folder()).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden);
    if (!c.keptAside) {
        EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
        // A healthy file must not be mentioned on stderr at all.
        EXPECT_EQ(said.find(name.toStdString()), std::string::npos) << said;
        return;
    }
    // Exactly one: opening and then writing must not each leave a copy.
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QDir(folder()).filePath(copies.first());
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a copy made by re-saving the parsed settings would fail.
    EXPECT_EQ(kept.readAll(), c.bytes);
    // The note names the copy and says what the settings go on with.
    EXPECT_NE(said.find(copy.toStdString()), std::string::npos) << said;
    // The two notes exclude each other: one says that readable settings were carried over, the
    // other that everything starts from defaults. Claiming the wrong one would mislead the user
    // about what was lost.
    if (c.readsSomething) {
        EXPECT_NE(said.find("that could be read from it w"), std::string::npos) << said;
        EXPECT_EQ(said.find("defaults"), std::string::npos) << said;
    } else {
        EXPECT_NE(said.find("start again from their defaults"), std::string::npos) << said;
    }
    // The settings go on in the file itself.
    auto reread = openSettings();
    // Opened anew, the file holds the new value as well as whatever could be read before the
    // damage was found.
    EXPECT_EQ(reread->string(QStringLiteral("Brisklet.remotePairingCode")), QStringLiteral("123456"));
    if (c.readable) {
        EXPECT_EQ(reread->string(c.readable->first), c.readable->second);
    }
}

// Six kinds of content times two locations give 12 tests. The last kind shows that accented
// letters, a DEL byte and an escaped tab are not taken for damage, while a zero byte is, even
// inside an otherwise readable value.
INSTANTIATE_TEST_SUITE_P(
    UserDefaults, DamagedSettingsFile,
    testing::Combine(
        testing::Values(
            SettingsFileCase{"BinaryGarbage", binaryGarbage(), true, std::nullopt, true},
            SettingsFileCase{"OnlyZeros", QByteArray(64, '\0'), true, std::nullopt, false},
            SettingsFileCase{"UnparsableText", "[General]\nBrisklet.lab.voice=true\n[broken\n", true,
                             std::pair{QStringLiteral("Brisklet.lab.voice"), QStringLiteral("true")}, true},
            SettingsFileCase{"TextEndingInZeros",
                             QByteArray("[General]\nsourceThreadID=t1\n") + QByteArray(64, '\0'), true,
                             std::pair{QStringLiteral("sourceThreadID"), QStringLiteral("t1")}, true},
            SettingsFileCase{
                "NulInsideAValue",
                QByteArray("[General]\nBrisklet.remoteExecutorID=kept\ndraftRecoveryBuffer=half") +
                    QByteArray(1, '\0') + QByteArray(" a thought\nsourceThreadID=t1\n"),
                true, std::pair{QStringLiteral("Brisklet.remoteExecutorID"), QStringLiteral("kept")}, true},
            SettingsFileCase{"AsQtWritesIt",
                             "[General]\nsourceThreadID=caf\xc3\xa9 \x7f\\t\nBrisklet.lab.voice=true\n",
                             false, std::nullopt, true}),
        testing::Values(SettingsLocation::givenFile, SettingsLocation::standard)),
    [](const testing::TestParamInfo<std::tuple<SettingsFileCase, SettingsLocation>> &info) {
        // The suffix keeps names unique, since each case occurs once per location and GoogleTest
        // rejects duplicates.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == SettingsLocation::standard ? "InTheStandardLocation" : "");
    });

// Here the folder is a symbolic link, as with settings kept in a separate dotfiles folder.
TEST(UserDefaults, ADamagedFileInAFolderTheUserLinkedElsewhereIsKeptAside) {
    QTemporaryDir root;
    const QString elsewhere = root.filePath(QStringLiteral("dotfiles/pebblewright"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linked = root.filePath(QStringLiteral("config"));
    // The first argument is the existing target and the second is the link to create.
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    const QByteArray damaged = binaryGarbage();
    {
        QFile file(linked + QStringLiteral("/s.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }

    // The temporary object is destroyed at the end of this statement, so opening, copying and
    // writing are all over before the folder is listed.
    UserDefaults(linked + QStringLiteral("/s.conf")).setValue(QStringLiteral("flag"), true);

    // Listed through the real folder, not the link, to show that the copy sits next to the file it
    // came from.
    const QStringList copies = QDir(elsewhere).entryList({QStringLiteral("s.conf.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile kept(QDir(elsewhere).filePath(copies.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}
