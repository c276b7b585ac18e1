#include "design/brisklet_chip.h"
#include "design/brisklet_style.h"
#include "design/button_padding_style.h"
#include "design/button_text.h"
#include "l10n/l10n.h"
#include "l10n/l10n_table.h"
#include "settings/settings_text.h"
#include "support/temp_settings.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

QString accessibleName(QWidget *widget) {
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(widget);
    return shown ? shown->text(QAccessible::Name) : QString();
}

// A text of the table, in one language, that holds an "&".
struct AmpersandText {
    QString key;
    AppLanguage language;
    QString shown;
};

QList<AmpersandText> ampersandTexts() {
    QList<AmpersandText> found;
    for (const L10nTableEntry &entry : l10nTableEntries()) {
        const QString key = QString::fromUtf16(entry.chinese);
        for (const AppLanguage language : allAppLanguages) {
            const QString shown = L10n::text(key, language);
            if (shown.contains(u'&')) {
                found.append({key, language, shown});
            }
        }
    }
    return found;
}

std::vector<std::unique_ptr<QAbstractButton>> everyKindOfButton() {
    std::vector<std::unique_ptr<QAbstractButton>> buttons;
    buttons.push_back(std::make_unique<QPushButton>());
    buttons.push_back(std::make_unique<QCheckBox>());
    buttons.push_back(std::make_unique<QRadioButton>());
    buttons.push_back(std::make_unique<QToolButton>());
    buttons.push_back(std::make_unique<BriskletChip>(QString()));
    return buttons;
}

} // namespace

// Each way the application puts a text on a button: directly, and as a settings key that
// a language switch draws again. The shown text, the name read out and the missing
// keyboard shortcut all say the "&" is a character, not a mark.
TEST(ButtonTexts, EveryTableTextWithAnAmpersandShowsItOnEveryKindOfButton) {
    TempSettings settings;
    const QList<AmpersandText> texts = ampersandTexts();
    ASSERT_FALSE(texts.isEmpty()) << "the table holds \"Download & install\"";
    for (const AmpersandText &text : texts) {
        settings.defaults().setValue(L10n::preferenceKey(), appLanguageRawValue(text.language));
        const std::function<void(QAbstractButton *)> ways[] = {
            [&](QAbstractButton *button) {
                if (auto *chip = qobject_cast<BriskletChip *>(button)) {
                    chip->setTitle(text.shown);
                } else {
                    setLiteralText(button, text.shown);
                }
            },
            [&](QAbstractButton *button) { SettingsText::setKey(button, text.key); },
        };
        for (std::size_t way = 0; way < std::size(ways); ++way) {
            for (const auto &button : everyKindOfButton()) {
                SCOPED_TRACE(text.shown.toStdString() + " on " + button->metaObject()->className() +
                             (way == 0 ? " set directly" : " set by its key"));
                ways[way](button.get());
                EXPECT_EQ(shownText(button.get()), text.shown);
                EXPECT_EQ(accessibleName(button.get()), text.shown);
                EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << "takes a shortcut";
                if (auto *chip = qobject_cast<BriskletChip *>(button.get())) {
                    EXPECT_EQ(chip->title(), text.shown);
                }
            }
        }
        // Settings labels take their texts by key too; without a buddy they read no marks.
        QLabel label;
        SettingsText::setKey(&label, text.key);
        EXPECT_EQ(label.text(), text.shown);
        EXPECT_EQ(accessibleName(&label), text.shown);
    }
}

TEST(ButtonTexts, ShownTextDropsOnlyTheShortcutMarks) {
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"&Save", "Save"},    {"Download && install", "Download & install"},
        {"A &&& B", "A & B"}, {"end&", "end&"},
        {"plain", "plain"},   {"", ""},
    };
    for (const auto &c : cases) {
        QPushButton button(QString::fromUtf8(c.text));
        EXPECT_EQ(shownText(&button), QString::fromUtf8(c.shown)) << c.text;
    }
}

// The prominent buttons' style sheets leave 10 pixels beside the text; the style gives the
// bordered buttons it draws itself the same, short and long texts in either script alike.
TEST(ButtonPadding, BorderedPushButtonsKeepTheStandardSpaceBesideTheirText) {
    applyBriskletStyle(*qApp);
    for (const char *text : {"OK", "Archive", "Copy and open Codex", "Check for updates", "复制并打开 Codex",
                             "重新扫描", "Download & install"}) {
        QPushButton button;
        setLiteralText(&button, QString::fromUtf8(text));
        const int textWidth = button.fontMetrics().horizontalAdvance(QString::fromUtf8(text));
        EXPECT_GE(button.sizeHint().width() - textWidth, 2 * briskletButtonPadding) << text;
    }
    // With an icon the space is kept beside the icon and text together.
    QPushButton withIcon;
    setLiteralText(&withIcon, QStringLiteral("Copy and open Codex"));
    withIcon.setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton));
    const int textWidth = withIcon.fontMetrics().horizontalAdvance(QStringLiteral("Copy and open Codex"));
    EXPECT_GE(withIcon.sizeHint().width() - textWidth - withIcon.iconSize().width(),
              2 * briskletButtonPadding);
}
