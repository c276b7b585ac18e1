/*
 * Shows the state of two coding agents, the local bridge and the Codex hooks, and installs or
 * removes those hooks. Two sources feed it: an agent scan that reports through a callback into
 * m_records, and checkBridge(), which probes the port and the hooks file into a set of flags. Both
 * end in render(), which alone decides what is visible and does no probing itself. Installing and
 * removing go through afterHookChange(), so the page shows what is found afterwards rather than
 * what was asked for.
 */
#include "settings/integrations_settings_page.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/elided_label.h"
#include "hooks/codex_hooks.h"
#include "hooks/hooks_changed_notifier.h"
#include "settings/settings_blocks.h"
#include "settings/settings_text.h"
#include "shell/port_probe.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used for both probes and for the address on the page, so what is shown is what is tested.
const QString bridgeHost = QStringLiteral("127.0.0.1");

QColor token(QLatin1String hex) {
    return colorFromHex(hex);
}

// Why the last install did not take, as the page says it.
QString installFailure(CodexHooksError error) {
    // There is no default case, so compilers that check enum switches can warn when a new error
    // lacks a text. The results are keys for SettingsText::setKey(), not finished translations.
    switch (error) {
    case CodexHooksError::createFolderFailed:
        return QStringLiteral("安装失败：无法创建 ~/.brisklet 文件夹。");
    case CodexHooksError::createCodexFolderFailed:
        return QStringLiteral("安装失败：无法创建 Codex 的文件夹，那里可能已有同名文件。");
    case CodexHooksError::codexHomeMissing:
        return QStringLiteral("安装失败：CODEX_HOME 指向的文件夹不存在。");
    case CodexHooksError::writeScriptFailed:
    case CodexHooksError::setPermissionsFailed:
        return QStringLiteral("安装失败：无法写入 hook 脚本。");
    case CodexHooksError::unreadableHooksFile:
        return QStringLiteral("安装失败：hooks.json 无法读取，已原样保留。");
    case CodexHooksError::invalidHooksFile:
        return QStringLiteral("安装失败：hooks.json 的内容无法识别，已原样保留。");
    case CodexHooksError::writeHooksFileFailed:
        return QStringLiteral("安装失败：无法写入 hooks.json。");
    }
    // Reached only by a value outside the cases above; the failure label would then be empty.
    return {};
}

// Why the last removal did not take: the hooks file is all it writes.
const QString removeFailure = QStringLiteral("移除失败：无法写入 hooks.json。");

// A path in the home folder reads from "~"; any other (a CODEX_HOME elsewhere) in full.
QString shownPath(const QString &path, const QString &home) {
    // Cleaning the home path and adding one slash makes the match end at a folder boundary. With
    // home "/home/u", "/home/u/.codex/hooks.json" becomes "~/.codex/hooks.json", while
    // "/home/u2/hooks.json" stays in full. An empty home would make the prefix "/" and match every
    // absolute path, hence the separate test.
    const QString prefix = QDir::cleanPath(home) + QLatin1Char('/');
    return !home.isEmpty() && path.startsWith(prefix) ? QStringLiteral("~/") + path.mid(prefix.size()) : path;
}

} // namespace

IntegrationsSettingsPage::IntegrationsSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services) {
    // Only created here and started in appear(). The callback calls render(), which needs the
    // widgets built below, so the scan must not deliver before the constructor is done.
    m_scan = new AgentScan(
        services.scanAgents, versionTimeout,
        [this](std::vector<AgentRecord> records) {
            m_records = std::move(records);
            render();
        },
        this);
    auto *codex = new SettingsGroup(QStringLiteral("Codex"), std::nullopt, false);
    m_codex = agentStatus(QStringLiteral("app-server 可用"), codex);
    column()->addWidget(codex);

    auto *zorn = new SettingsGroup(QStringLiteral("Zorn"), std::nullopt, false);
    auto *bridge = new QWidget();
    QHBoxLayout *bridgeLine = SettingsParts::row(8);
    bridge->setLayout(bridgeLine);
    m_bridgeDot = SettingsParts::dot(token(BriskletTokens::airyDark.warning));
    m_bridgeStatus = SettingsParts::secondaryLabel(11);
    m_bridgeStatus->setObjectName(QStringLiteral("bridgeStatus"));
    bridgeLine->addWidget(m_bridgeDot);
    bridgeLine->addWidget(m_bridgeStatus);
    zorn->addWidget(new SettingsRow(QStringLiteral("本机桥"), bridge));
    auto *port = new QWidget();
    QHBoxLayout *portLine = SettingsParts::row(6);
    port->setLayout(portLine);
    QLabel *address = SettingsParts::secondaryLabel(11, true);
    // An address is data, not a key to translate, so it is set as fixed text. It is written once,
    // from the page's own copy of the services.
    SettingsText::setFixed(address, QStringLiteral("%1:%2").arg(bridgeHost).arg(m_services.bridgePort));
    QColor warningFill = token(BriskletTokens::airyDark.warning);
    warningFill.setAlphaF(0.2);
    m_portBadge = SettingsParts::badge(token(BriskletTokens::airyDark.warning), warningFill);
    m_portBadge->setObjectName(QStringLiteral("portBadge"));
    // Text and colours of the badge never change after this; render() only shows or hides it.
    SettingsText::setKey(m_portBadge, QStringLiteral("被占用"));
    portLine->addWidget(address);
    portLine->addWidget(m_portBadge);
    zorn->addWidget(new SettingsRow(QStringLiteral("端口"), port));
    m_bridgeCaption = SettingsParts::secondaryLabel(10);
    m_bridgeCaption->setObjectName(QStringLiteral("bridgeCaption"));
    m_bridgeCaption->setWordWrap(true);
    zorn->addWidget(m_bridgeCaption);
    m_portCaption = SettingsParts::secondaryLabel(10);
    m_portCaption->setObjectName(QStringLiteral("portCaption"));
    m_portCaption->setWordWrap(true);
    SettingsText::setKey(m_portCaption,
                         QStringLiteral("端口被别的进程占用；关掉它或到 Zorn 里改用其他端口。"));
    zorn->addWidget(m_portCaption);
    m_checkAgain = new QPushButton();
    m_checkAgain->setObjectName(QStringLiteral("checkAgainButton"));
    SettingsText::setKey(m_checkAgain, QStringLiteral("重新检查"));
    auto *checkLine = SettingsParts::row(8);
    checkLine->setContentsMargins(0, 6, 0, 0);
    checkLine->addWidget(m_checkAgain);
    checkLine->addStretch(1);
    zorn->addLayout(checkLine);
    column()->addWidget(zorn);

    auto *hooks = new SettingsGroup(QStringLiteral("Codex hooks"), std::nullopt, false);
    auto *hooksValue = new QWidget();
    QHBoxLayout *hooksLine = SettingsParts::row(8);
    hooksValue->setLayout(hooksLine);
    m_hooksDot = SettingsParts::dot(token(BriskletTokens::airyDark.textTertiary));
    m_hooksStatus = SettingsParts::secondaryLabel(11);
    m_hooksStatus->setObjectName(QStringLiteral("hooksStatus"));
    hooksLine->addWidget(m_hooksDot);
    hooksLine->addWidget(m_hooksStatus);
    hooks->addWidget(new SettingsRow(QStringLiteral("hooks"), hooksValue));
    m_hooksCaption = SettingsParts::secondaryLabel(10);
    m_hooksCaption->setObjectName(QStringLiteral("hooksCaption"));
    m_hooksCaption->setWordWrap(true);
    hooks->addWidget(m_hooksCaption);
    m_hooksFailure = SettingsParts::secondaryLabel(10);
    m_hooksFailure->setObjectName(QStringLiteral("hooksFailure"));
    m_hooksFailure->setWordWrap(true);
    // Starts from the label's own palette so that only the text colour differs.
    QPalette failurePalette = m_hooksFailure->palette();
    failurePalette.setColor(QPalette::WindowText, token(BriskletTokens::airyDark.warning));
    m_hooksFailure->setPalette(failurePalette);
    hooks->addWidget(m_hooksFailure);
    auto *hookButtons = SettingsParts::row(8);
    hookButtons->setContentsMargins(0, 6, 0, 0);
    m_remove = new QPushButton();
    m_remove->setObjectName(QStringLiteral("removeHooksButton"));
    SettingsText::setKey(m_remove, QStringLiteral("移除 hooks"));
    m_hooksPath = new ElidedLabel();
    m_hooksPath->setObjectName(QStringLiteral("hooksPath"));
    // Eliding in the middle keeps both the start of the path and the file name readable.
    m_hooksPath->setTextElideMode(Qt::ElideMiddle);
    m_hooksPath->setFont(briskletMonospacedFont(9));
    QPalette pathPalette = m_hooksPath->palette();
    pathPalette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    m_hooksPath->setPalette(pathPalette);
    SettingsText::setFixed(m_hooksPath, shownPath(CodexHooks(m_services.home).hooksFile(), m_services.home));
    m_install = new QPushButton();
    m_install->setObjectName(QStringLiteral("installHooksButton"));
    SettingsText::setKey(m_install, QStringLiteral("安装 hooks"));
    SettingsParts::makeProminent(m_install);
    // The path sits between the two buttons because render() shows only one of them: it follows
    // the remove button when the hooks are installed and precedes the install button after a
    // failed install.
    hookButtons->addWidget(m_remove);
    hookButtons->addWidget(m_hooksPath);
    hookButtons->addWidget(m_install);
    hookButtons->addStretch(1);
    hooks->addLayout(hookButtons);
    column()->addWidget(hooks);

    auto *claude = new SettingsGroup(QStringLiteral("Claude Code"), std::nullopt, false);
    m_claude = agentStatus(QStringLiteral("读取 ~/.claude/projects"), claude);
    column()->addWidget(claude);

    connect(m_checkAgain, &QPushButton::clicked, this, &IntegrationsSettingsPage::checkBridge);
    connect(m_install, &QPushButton::clicked, this, &IntegrationsSettingsPage::installHooks);
    connect(m_remove, &QPushButton::clicked, this, &IntegrationsSettingsPage::removeHooks);
    // Nothing has been probed yet, so this draws the flags' initial false: not installed, not
    // connected and no port warning, until appear() runs the checks.
    render();
}

// Builds both faces of an agent, a block with version and path and a "not installed" label, and
// puts both in the group. showAgent() later shows exactly one of them. The text from pingKey is
// fixed and appears with the block, without a check of its own.
IntegrationsSettingsPage::AgentStatus IntegrationsSettingsPage::agentStatus(const QString &pingKey,
                                                                            SettingsGroup *group) {
    AgentStatus status;
    status.present = new QWidget();
    auto *column = new QVBoxLayout(status.present);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QHBoxLayout *line = SettingsParts::row(8);
    status.dot = SettingsParts::dot(token(BriskletTokens::airyDark.success));
    status.version = SettingsParts::label(11);
    status.version->setFont(briskletMonospacedFont(11));
    status.version->setObjectName(QStringLiteral("agentVersion"));
    QLabel *ping = SettingsParts::secondaryLabel(10);
    SettingsText::setKey(ping, pingKey);
    line->addWidget(status.dot);
    line->addWidget(status.version);
    line->addStretch(1);
    line->addWidget(ping);
    column->addLayout(line);
    auto *path = new ElidedLabel();
    path->setTextElideMode(Qt::ElideMiddle);
    path->setFont(briskletMonospacedFont(10));
    path->setObjectName(QStringLiteral("agentPath"));
    status.path = path;
    column->addWidget(path);
    group->addWidget(status.present);
    status.absent = SettingsParts::secondaryLabel(11);
    status.absent->setObjectName(QStringLiteral("agentAbsent"));
    SettingsText::setKey(status.absent, QStringLiteral("未安装"));
    group->addWidget(status.absent);
    return status;
}

// Agents are scanned only while no records are held and no scan is running, so a scan that found
// nothing is repeated on the next visit. The bridge and hooks are checked on every visit, as they
// can change while the page is away.
void IntegrationsSettingsPage::appear() {
    if (m_records.empty() && m_services.scanAgents && !m_scan->isRunning()) {
        m_scan->start();
    }
    checkBridge();
}

// Refreshes all four flags before drawing, so render() never mixes old and new results. The probes
// return their answers directly, so the calling thread waits for them; probeTimeout is the limit
// given to the connection attempt.
void IntegrationsSettingsPage::checkBridge() {
    // The callback is optional; without one the bridge counts as not configured.
    m_zornConfigured = m_services.zornBridgeConfigured && m_services.zornBridgeConfigured();
    m_bridgeReachable = PortProbe::isOpen(bridgeHost, m_services.bridgePort, probeTimeout);
    // A failed bind alone does not tell who holds the port, since a running bridge holds it too.
    // render() therefore reads this flag together with m_bridgeReachable.
    m_portOccupied = !PortProbe::canBind(bridgeHost, m_services.bridgePort);
    const CodexHooks hooks(m_services.home);
    m_hooksInstalled = hooks.isInstalled();
    // Codex's folder follows CODEX_HOME as it is at each check.
    SettingsText::setFixed(m_hooksPath, shownPath(hooks.hooksFile(), m_services.home));
    render();
}

void IntegrationsSettingsPage::installHooks() {
    const auto installed = CodexHooks(m_services.home).install();
    // Success also clears the failure of an earlier attempt. The explicit std::optional is needed
    // because std::nullopt and a bare HookFailure have no common type for the conditional; false
    // marks an install.
    m_hookFailure = installed ? std::nullopt : std::optional(HookFailure{false, installed.error()});
    afterHookChange();
}

void IntegrationsSettingsPage::removeHooks() {
    const auto removed = CodexHooks(m_services.home).uninstall();
    // As in installHooks(), with true marking a removal, so that render() picks the removal text
    // and compares with the opposite hook state.
    m_hookFailure = removed ? std::nullopt : std::optional(HookFailure{true, removed.error()});
    afterHookChange();
}

// The page checks first, so its flags are current by the time listeners hear of the change. The
// notice is posted after a failed attempt as well.
void IntegrationsSettingsPage::afterHookChange() {
    checkBridge();
    HooksChangedNotifier::instance().post();
}

void IntegrationsSettingsPage::showAgent(AgentStatus &status, const QString &id) {
    // Takes the first record with this id; any further one is ignored.
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [&](const AgentRecord &record) { return record.id == id; });
    const bool present = found != m_records.end();
    status.present->setVisible(present);
    status.absent->setVisible(!present);
    // The iterator may be read only when a record was found. Otherwise the labels keep their old
    // texts, hidden with their block. A record without a version shows "-".
    if (present) {
        SettingsText::setFixed(status.version, found->version.value_or(QStringLiteral("-")));
        SettingsText::setFixed(status.path, found->executablePath);
    }
}

void IntegrationsSettingsPage::render() {
    showAgent(m_codex, QStringLiteral("codex"));
    showAgent(m_claude, QStringLiteral("claude"));

    SettingsParts::setDotColor(m_bridgeDot, token(m_bridgeReachable ? BriskletTokens::airyDark.success
                                                                    : BriskletTokens::airyDark.warning));
    // Reachability is asked first: an answering port reads as connected even if no bridge is
    // configured. Only without an answer does the configuration decide between "not connected" and
    // "not installed".
    SettingsText::setKey(m_bridgeStatus, m_bridgeReachable  ? QStringLiteral("已连接")
                                         : m_zornConfigured ? QStringLiteral("未连接")
                                                            : QStringLiteral("未安装"));
    // The port is called taken only if it cannot be bound and the bridge does not answer. Occupied
    // and reachable is the normal state of a running bridge and raises no warning.
    const bool portTaken = m_portOccupied && !m_bridgeReachable;
    m_portBadge->setVisible(portTaken);
    m_bridgeCaption->setVisible(!m_bridgeReachable);
    SettingsText::setKey(m_bridgeCaption,
                         m_zornConfigured ? QStringLiteral("桥已配置但没有响应，重启 Zorn 后再试。")
                                          : QStringLiteral("安装 Zorn 桥后，iPhone 上的审批才能回到这里。"));
    m_portCaption->setVisible(portTaken);

    SettingsParts::setDotColor(m_hooksDot, token(m_hooksInstalled ? BriskletTokens::airyDark.success
                                                                  : BriskletTokens::airyDark.textTertiary));
    SettingsText::setKey(m_hooksStatus,
                         m_hooksInstalled ? QStringLiteral("已安装") : QStringLiteral("未安装"));
    SettingsText::setKey(
        m_hooksCaption, m_hooksInstalled ? QStringLiteral("已接入：Codex 每跑完一轮，Brisklet 会收到通知。")
                                         : QStringLiteral("接入后，Codex 每跑完一轮，Brisklet 会收到通知。"));
    // Said while the hook is still as the failed change found it.
    const bool failed = m_hookFailure && m_hookFailure->removing == m_hooksInstalled;
    // After a failed install, removing is false and the text shows while m_hooksInstalled is
    // false; once a check finds the hooks installed, it hides. The record itself stays until the
    // next install or removal, so the text returns if the hooks disappear again before then.
    m_hooksFailure->setVisible(failed);
    // A true value also guarantees that m_hookFailure holds something, which the dereferences
    // below rely on.
    if (failed) {
        SettingsText::setKey(m_hooksFailure,
                             m_hookFailure->removing ? removeFailure : installFailure(m_hookFailure->error));
    }
    m_remove->setVisible(m_hooksInstalled);
    // Also where an install failed: the path says which folder.
    m_hooksPath->setVisible(m_hooksInstalled || failed);
    // The exact opposite of the remove button's condition, so one of the two is always offered.
    m_install->setVisible(!m_hooksInstalled);
}
