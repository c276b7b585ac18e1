#include "platform/user_defaults.h"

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
