#include "l10n/l10n.h"
#include "l10n/l10n_table.h"

#include "support/temp_settings.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

void storeLanguage(const QString &value) {
    UserDefaults::standard().setValue(L10n::preferenceKey(), value);
}

} // namespace

TEST(AppLanguage, RawValuesAndDisplayNames) {
    EXPECT_EQ(appLanguageRawValue(AppLanguage::english), QStringLiteral("en"));
    EXPECT_EQ(appLanguageRawValue(AppLanguage::mandarin), QStringLiteral("zh-Hans"));
    EXPECT_EQ(appLanguageDisplayName(AppLanguage::english), QStringLiteral("English"));
    EXPECT_EQ(appLanguageDisplayName(AppLanguage::mandarin), QStringLiteral("简体中文"));
    EXPECT_EQ(allAppLanguages[0], AppLanguage::english);
    EXPECT_EQ(allAppLanguages[1], AppLanguage::mandarin);

    EXPECT_EQ(appLanguageFromRawValue(u"en"), AppLanguage::english);
    EXPECT_EQ(appLanguageFromRawValue(u"zh-Hans"), AppLanguage::mandarin);
    for (const char16_t *other : {u"fr", u"", u"EN", u"zh-hans", u"zh", u" en"}) {
        EXPECT_EQ(appLanguageFromRawValue(other), std::nullopt) << QString::fromUtf16(other).toStdString();
    }
}

TEST(L10n, OnlyExactZhHansGivesMandarin) {
    TempSettings settings;
    EXPECT_EQ(L10n::language(), AppLanguage::english) << "no stored value";
    const struct {
        const char16_t *stored;
        AppLanguage expected;
    } cases[] = {
        {u"zh-Hans", AppLanguage::mandarin}, {u"en", AppLanguage::english},
        {u"", AppLanguage::english},         {u"zh", AppLanguage::english},
        {u"zh-hans", AppLanguage::english},  {u"ZH-HANS", AppLanguage::english},
    };
    for (const auto &c : cases) {
        storeLanguage(QString::fromUtf16(c.stored));
        EXPECT_EQ(L10n::language(), c.expected) << QString::fromUtf16(c.stored).toStdString();
    }
    // A value of another type is no language choice either.
    UserDefaults::standard().setValue(L10n::preferenceKey(), 7);
    EXPECT_EQ(L10n::language(), AppLanguage::english);
}

TEST(L10n, EnglishSampleKeepsEveryCharacter) {
    TempSettings settings;
    const struct {
        const char16_t *chinese;
        const char16_t *english;
    } samples[] = {
        {u"保存", u"Save"},
        {u" · 已失效", u" · Unavailable"},
        {u"条想法", u"ideas"},
        {u"已用", u"used"},
        {u"记录想法…", u"Capture an idea…"},
        {u"⌘↩ 保存 · ⌥⌘↩ 排队 · ⌘N 新建", u"⌘↩ Save · ⌥⌘↩ Queue · ⌘N New"},
        {u"⌘ ↩ 保存\u3000·\u3000⌃⌥Space 随时唤起面板", u"⌘↩ to save · ⌃⌥Space to summon the panel"},
        {u"会议纪要 → 待办", u"Meeting notes → action items"},
        {u"已复制，可在邮件里粘贴", u"Copied — paste it into your mail app"},
        {u"hooks", u"Hooks"},
        {u"已安装", u"Installed"},
        {u"关闭", u"Close"},
        {u"待处理", u"pending"},
        {u"未连接", u"Not connected"},
        {u"Codex 在 ", u"Codex finished a turn in "},
    };
    for (const auto &s : samples) {
        const QString key = QString::fromUtf16(s.chinese);
        EXPECT_EQ(L10n::text(key), QString::fromUtf16(s.english)) << key.toStdString();
        EXPECT_EQ(L10n::text(key, AppLanguage::mandarin), key);
    }
    // Without the ideographic spaces it is another key, shown as itself.
    const QString plainSpaces = QStringLiteral("⌘ ↩ 保存 · ⌃⌥Space 随时唤起面板");
    EXPECT_EQ(L10n::text(plainSpaces), plainSpaces);
}

TEST(L10n, MissingKeysShowAsThemselvesAndEmptyEnglishIsFound) {
    TempSettings settings;
    for (const QString &key : {QStringLiteral("Agent"), QStringLiteral("iCloud"),
                               QStringLiteral("Idea saved locally."), QStringLiteral("保存 "), QString()}) {
        EXPECT_EQ(L10n::text(key), key);
    }
    const QString turnFinished = L10n::text(QStringLiteral(" 跑完了一轮"));
    EXPECT_TRUE(turnFinished.isEmpty());
    // The notification body: first piece, folder, last piece.
    EXPECT_EQ(L10n::text(QStringLiteral("Codex 在 ")) + QStringLiteral("brisk") +
                  L10n::text(QStringLiteral(" 跑完了一轮")),
              QStringLiteral("Codex finished a turn in brisk"));
}

TEST(L10n, CountsTakeTheEnglishSingularForOneOnly) {
    TempSettings settings;
    const struct {
        const char16_t *unit;
        qint64 number;
        AppLanguage language;
        const char16_t *expected;
    } cases[] = {
        {u"条想法", 0, AppLanguage::english, u"0 ideas"},
        {u"条想法", 1, AppLanguage::english, u"1 idea"},
        {u"条想法", 2, AppLanguage::english, u"2 ideas"},
        {u"条想法", 0, AppLanguage::mandarin, u"0 条想法"},
        {u"条想法", 1, AppLanguage::mandarin, u"1 条想法"},
        {u"条想法", 2, AppLanguage::mandarin, u"2 条想法"},
        {u"个会话", 0, AppLanguage::english, u"0 sessions"},
        {u"个会话", 1, AppLanguage::english, u"1 session"},
        {u"个会话", 2, AppLanguage::english, u"2 sessions"},
        {u"个会话", 1, AppLanguage::mandarin, u"1 个会话"},
        {u"个会话", 2, AppLanguage::mandarin, u"2 个会话"},
        {u"条待处理想法", 0, AppLanguage::english, u"0 pending ideas"},
        {u"条待处理想法", 1, AppLanguage::english, u"1 pending idea"},
        {u"条待处理想法", 2, AppLanguage::english, u"2 pending ideas"},
        {u"条待处理想法", 1, AppLanguage::mandarin, u"1 条待处理想法"},
        {u"条想法", -1, AppLanguage::english, u"-1 ideas"},
        {u"条想法", 11, AppLanguage::english, u"11 ideas"},
        // A word without a singular of its own keeps the table's text.
        {u"已用", 1, AppLanguage::english, u"1 used"},
    };
    for (const auto &c : cases) {
        const QString unit = QString::fromUtf16(c.unit);
        EXPECT_EQ(L10n::count(c.number, unit, c.language), QString::fromUtf16(c.expected))
            << unit.toStdString() << " " << c.number;
    }
    // Without a language argument the stored choice applies.
    storeLanguage(QStringLiteral("zh-Hans"));
    EXPECT_EQ(L10n::count(1, QStringLiteral("条想法")), QStringLiteral("1 条想法"));
    storeLanguage(QStringLiteral("en"));
    EXPECT_EQ(L10n::count(1, QStringLiteral("条想法")), QStringLiteral("1 idea"));
}

TEST(L10n, StoredLanguageAndExplicitArgument) {
    TempSettings settings;
    storeLanguage(QStringLiteral("zh-Hans"));
    EXPECT_EQ(L10n::text(QStringLiteral("保存")), QStringLiteral("保存"));
    EXPECT_EQ(L10n::text(QStringLiteral("Agent")), QStringLiteral("Agent"));
    EXPECT_EQ(L10n::text(QStringLiteral("保存"), AppLanguage::english), QStringLiteral("Save"));
    storeLanguage(QStringLiteral("en"));
    EXPECT_EQ(L10n::text(QStringLiteral("保存"), AppLanguage::mandarin), QStringLiteral("保存"));
}

TEST(L10n, SwitchWrittenElsewhereAppliesToTheNextLookup) {
    TempSettings settings;
    EXPECT_EQ(L10n::text(QStringLiteral("保存")), QStringLiteral("Save"));

    // Another settings instance over the same file, as the settings window holds.
    {
        UserDefaults other(settings.filePath());
        other.setValue(L10n::preferenceKey(), QStringLiteral("zh-Hans"));
    }
    EXPECT_EQ(L10n::text(QStringLiteral("保存")), QStringLiteral("保存"));

    // The file rewritten behind the process's back, as another process would.
    {
        QFile file(settings.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\nQuenby.interfaceLanguage=en\n");
    }
    EXPECT_EQ(L10n::text(QStringLiteral("保存")), QStringLiteral("Save"));

    {
        QFile file(settings.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\nQuenby.interfaceLanguage=zh-Hans\n");
    }
    EXPECT_EQ(L10n::language(), AppLanguage::mandarin);
}

TEST(L10nTable, KeysAreUniqueAndComplete) {
    const auto entries = l10nTableEntries();
    // The source table's rows, the three keys it leaves without English and the store's two
    // reports for a delivery whose local status could not be saved, its two reports for a start
    // whose save was refused, the inbox's refused edit,
    // the three reasons remote continuation could not start because of its send ledger, the
    // settings window's six texts of its own and its two reasons a chosen sync folder cannot be
    // used, the text editor's five (find bar, spelling menu), the shell's report of a server
    // that could not start, the status item's count of waiting ideas, the integrations
    // page's seven reasons a hook install failed and its one a removal failed, the two notes of
    // a store that could not save at start and its note of a draft a full disk kept from being
    // written, and the sync page's two reasons sync cannot use the folder's account with its
    // button to join it and its reason sync cannot keep its journal.
    EXPECT_EQ(entries.size(), 338u);
    QSet<QString> keys;
    int emptyEnglish = 0;
    for (const L10nTableEntry &entry : entries) {
        const QString key = QString::fromUtf16(entry.chinese);
        EXPECT_FALSE(keys.contains(key)) << "duplicate key " << key.toStdString();
        keys.insert(key);
        EXPECT_FALSE(key.isEmpty());
        if (QString::fromUtf16(entry.english).isEmpty()) {
            ++emptyEnglish;
        }
    }
    EXPECT_EQ(emptyEnglish, 1);
}
