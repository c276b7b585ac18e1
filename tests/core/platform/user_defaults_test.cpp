#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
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
    EXPECT_EQ(reread.integer(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(reread.boolean(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(reread.real(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(reread.string(QStringLiteral("missing")), std::nullopt);
}

TEST(UserDefaults, WritesReachTheFileBeforeReturning) {
    Fixture f;
    UserDefaults defaults(f.path());
    defaults.setValue(QStringLiteral("draftRecoveryBuffer"), QStringLiteral("half a thought"));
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
    EXPECT_EQ(QFile::permissions(f.path()) & others, QFile::Permissions());
    defaults.setValue(QStringLiteral("Brisklet.remotePairingCode"), QStringLiteral("654321"));
    EXPECT_EQ(QFile::permissions(f.path()) & others, QFile::Permissions());

    // A file an earlier version left readable is tightened by the next write or removal.
    QFile::setPermissions(f.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    defaults.remove(QStringLiteral("Brisklet.remotePairingCode"));
    EXPECT_EQ(QFile::permissions(f.path()) & others, QFile::Permissions());
}

namespace {

struct SettingsFileCase {
    const char *name;
    QByteArray bytes;
    bool keptAside;
};

void PrintTo(const SettingsFileCase &c, std::ostream *out) {
    *out << c.name;
}

QByteArray binaryGarbage() {
    QByteArray bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 255; value >= 0; --value) {
            bytes.append(static_cast<char>(value));
        }
    }
    return bytes;
}

} // namespace

class DamagedSettingsFile : public testing::TestWithParam<SettingsFileCase> {};

TEST_P(DamagedSettingsFile, IsKeptAsAnIdenticalCopyBeforeAnythingWritesIt) {
    const SettingsFileCase &c = GetParam();
    Fixture f;
    {
        QFile file(f.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }

    testing::internal::CaptureStderr();
    {
        UserDefaults defaults(f.path());
        defaults.setValue(QStringLiteral("Brisklet.remotePairingCode"), QStringLiteral("123456"));
    }
    const std::string said = testing::internal::GetCapturedStderr();

    const QStringList copies =
        QDir(f.dir.path()).entryList({QStringLiteral("s.conf.damaged-*")}, QDir::Files | QDir::Hidden);
    if (!c.keptAside) {
        EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
        EXPECT_EQ(said.find("s.conf"), std::string::npos) << said;
        return;
    }
    ASSERT_EQ(copies.size(), 1);
    const QString copy = f.dir.filePath(copies.first());
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), c.bytes);
    EXPECT_NE(said.find(copy.toStdString()), std::string::npos) << said;
    // The settings go on in the file itself.
    EXPECT_EQ(UserDefaults(f.path()).string(QStringLiteral("Brisklet.remotePairingCode")),
              QStringLiteral("123456"));
}

INSTANTIATE_TEST_SUITE_P(
    UserDefaults, DamagedSettingsFile,
    testing::Values(
        SettingsFileCase{"BinaryGarbage", binaryGarbage(), true},
        SettingsFileCase{"UnparsableText", "[General]\nBrisklet.lab.voice=true\n[broken\n", true},
        SettingsFileCase{"TextEndingInZeros",
                         QByteArray("[General]\nsourceThreadID=t1\n") + QByteArray(64, '\0'), true},
        SettingsFileCase{"AsQtWritesIt",
                         "[General]\nsourceThreadID=caf\xc3\xa9 \x7f\\t\nBrisklet.lab.voice=true\n", false}),
    [](const testing::TestParamInfo<SettingsFileCase> &info) { return std::string(info.param.name); });

TEST(UserDefaults, ADamagedFileInAFolderTheUserLinkedElsewhereIsKeptAside) {
    QTemporaryDir root;
    const QString elsewhere = root.filePath(QStringLiteral("dotfiles/pebblewright"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linked = root.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    const QByteArray damaged = binaryGarbage();
    {
        QFile file(linked + QStringLiteral("/s.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }

    UserDefaults(linked + QStringLiteral("/s.conf")).setValue(QStringLiteral("flag"), true);

    const QStringList copies = QDir(elsewhere).entryList({QStringLiteral("s.conf.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile kept(QDir(elsewhere).filePath(copies.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}
