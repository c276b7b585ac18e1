/*
 * Turns a StatusMenuState snapshot into plain data: a list of menu entries, a tooltip and a text
 * for screen readers. The functions work only from the state they are given and the L10n lookups,
 * and keep nothing between calls, so a changed state shows once they are called again. No entry
 * does anything itself; it names a StatusMenuAction for the code that shows the menu to carry out.
 */
#include "shell/status_menu_model.h"

#include "design/shortcut_glyphs.h"
#include "l10n/l10n.h"

namespace {

StatusMenuEntry item(const QString &title, StatusMenuAction action, bool enabled = true) {
    StatusMenuEntry entry;
    entry.title = title;
    entry.action = action;
    entry.enabled = enabled;
    return entry;
}

StatusMenuEntry separator() {
    StatusMenuEntry entry;
    entry.kind = StatusMenuEntry::Kind::separator;
    return entry;
}

} // namespace

namespace StatusMenuModel {

QList<StatusMenuEntry> build(const StatusMenuState &state) {
    // Used for the texts given here as Chinese and English pairs. The other texts go through
    // L10n::text, which is passed no language, so both must agree on the language or the menu
    // mixes the two.
    const bool chinese = state.language == AppLanguage::mandarin;
    QList<StatusMenuEntry> entries;
    entries.append(item(L10n::text(QStringLiteral("记录想法…")), StatusMenuAction::showCapturePanel));
    entries.append(item(L10n::text(QStringLiteral("收件箱…")), StatusMenuAction::showInbox));
    entries.append(item(L10n::text(QStringLiteral("本机 Agent…")), StatusMenuAction::showAgents));
    StatusMenuEntry settings = item(L10n::text(QStringLiteral("设置…")), StatusMenuAction::showSettings);
    settings.shortcut = QStringLiteral(",");
    entries.append(settings);
    entries.append(separator());
    // Greyed out without a store, and also while contexts load, so the menu cannot ask for a
    // second refresh during the first.
    entries.append(item(L10n::text(QStringLiteral("刷新 Codex 任务")), StatusMenuAction::refreshThreads,
                        state.hasStore && !state.isLoadingContexts));
    entries.append(separator());

    // Named in both languages so that it can be found whichever one is set. The parent has no
    // action; its choices carry the language code.
    StatusMenuEntry language = item(QStringLiteral("Language / 语言"), StatusMenuAction::none);
    for (const AppLanguage option : allAppLanguages) {
        StatusMenuEntry choice = item(appLanguageDisplayName(option), StatusMenuAction::changeLanguage);
        choice.languageCode = appLanguageRawValue(option);
        choice.checkable = true;
        choice.checked = option == state.language;
        language.submenu.append(choice);
    }
    entries.append(language);

    // Without sync state all three rows are left out. The toggle depends on isAvailable but "Sync
    // Now" on isEnabled: with sync available and switched off, the toggle can be clicked and "Sync
    // Now" is grey.
    if (state.sync) {
        StatusMenuEntry toggle =
            item(QStringLiteral("iCloud Sync"), StatusMenuAction::toggleCloudSync, state.sync->isAvailable);
        toggle.checkable = true;
        toggle.checked = state.sync->isEnabled;
        entries.append(toggle);
        entries.append(item(L10n::text(state.sync->statusMessage), StatusMenuAction::none, false));
        entries.append(item(chinese ? QStringLiteral("立即同步") : QStringLiteral("Sync Now"),
                            StatusMenuAction::synchronizeCloudNow, state.sync->isEnabled));
    }

    StatusMenuEntry remote = item(chinese ? QStringLiteral("允许 iPhone 在同一网络继续会话")
                                          : QStringLiteral("Allow iPhone on this network"),
                                  StatusMenuAction::toggleRemoteContinuation);
    remote.checkable = true;
    remote.checked = state.remoteContinuationEnabled;
    entries.append(remote);
    // A disabled row, as the code is there to be read, not clicked.
    if (state.pairingCode) {
        entries.append(item((chinese ? QStringLiteral("配对码：") : QStringLiteral("Pairing code: ")) +
                                *state.pairingCode,
                            StatusMenuAction::none, false));
    }
    entries.append(separator());
    StatusMenuEntry quit = item(L10n::text(QStringLiteral("退出 Brisklet")), StatusMenuAction::quit);
    quit.shortcut = QStringLiteral("q");
    entries.append(quit);
    return entries;
}

QString toolTip(const StatusMenuState &state) {
    // Comes before the count, so the tooltip does not advertise a shortcut that failed to
    // register.
    if (state.hotKeyRegistrationFailed) {
        return L10n::text(QStringLiteral("Brisklet（全局快捷键注册失败）"));
    }
    if (state.pendingCount < 1) {
        return linuxShortcutGlyphs(QStringLiteral("Brisklet · ⌃⌥Space"));
    }
    // Both values go into one arg() call, which fills the places in a single pass; chained calls
    // would also replace a "%2" inside an inserted text.
    return linuxShortcutGlyphs(
        QStringLiteral("Brisklet · %1 %2 · ⌃⌥Space")
            .arg(QString::number(state.pendingCount), L10n::text(QStringLiteral("待处理"))));
}

QString accessibilityValue(const StatusMenuState &state) {
    return L10n::count(state.pendingCount, QStringLiteral("条待处理想法"), state.language);
}

} // namespace StatusMenuModel
