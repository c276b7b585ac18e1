/*
 * Lets the user allow remote sessions and renew the pairing code, and shows the client version
 * that a callback in the services reports. Both settings live in the user defaults: a toggle or a
 * new code is stored first, and the page is refreshed afterwards. A change of the enabled key made
 * elsewhere comes back through the changed signal and moves the switch. showDevice alone draws the
 * device line, and it reads the callback afresh on each call.
 */
#include "settings/remote_settings_page.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "platform/user_defaults.h"
#include "settings/settings_blocks.h"
#include "settings/settings_controls.h"
#include "settings/settings_text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

// The member widgets start without a parent and get one when they are added to rows and layouts
// below. While no code is stored, m_code holds the dashes; they are only displayed, not written to
// the defaults.
RemoteSettingsPage::RemoteSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_code(UserDefaults::standard().string(pairingCodeKey()).value_or(QStringLiteral("------")))
    , m_enabled(new SettingsSwitch())
    , m_codeLabel(SettingsParts::label(12))
    , m_regenerate(new QPushButton())
    , m_deviceDot(SettingsParts::dot(colorFromHex(BriskletTokens::airyDark.textTertiary)))
    , m_device(SettingsParts::label(11))
    , m_protocol(SettingsParts::secondaryLabel(10, true)) {
    auto *machine = new SettingsGroup(QStringLiteral("这台 Mac"));
    m_enabled->setObjectName(QStringLiteral("remoteSwitch"));
    // Set before toggled is connected further down, so loading the stored state does not store it
    // again.
    m_enabled->setChecked(UserDefaults::standard().boolean(enabledKey()).value_or(false));
    machine->addWidget(new SettingsRow(QStringLiteral("允许远程会话"), m_enabled));
    auto *codeValue = new QWidget();
    QHBoxLayout *codeLine = SettingsParts::row(8);
    codeValue->setLayout(codeLine);
    m_codeLabel->setFont(briskletMonospacedFont(12));
    m_codeLabel->setObjectName(QStringLiteral("pairingCode"));
    // Labels are not selectable by default; this lets the user mark the code and copy it.
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsText::setFixed(m_codeLabel, m_code);
    m_regenerate->setObjectName(QStringLiteral("regenerateButton"));
    SettingsText::setKey(m_regenerate, QStringLiteral("重新生成"));
    codeLine->addWidget(m_codeLabel);
    codeLine->addWidget(m_regenerate);
    machine->addWidget(new SettingsRow(QStringLiteral("配对码"), codeValue));
    column()->addWidget(machine);

    QLabel *caption = SettingsParts::secondaryLabel(10);
    SettingsText::setKey(caption, QStringLiteral("重新生成后，已配对的设备需要重新输入。"));
    column()->addWidget(caption);

    auto *devices = new SettingsGroup(QStringLiteral("已配对设备"),
                                      QStringLiteral("iPhone 每次连接都会带版本号，便于发现两端不一致。"));
    auto *deviceLine = new QWidget();
    deviceLine->setMinimumHeight(briskletScaled(30));
    QHBoxLayout *line = SettingsParts::row(8);
    deviceLine->setLayout(line);
    m_device->setObjectName(QStringLiteral("pairedDevice"));
    line->addWidget(m_deviceDot);
    line->addWidget(m_device);
    line->addStretch(1);
    // The text never changes after this; showDevice only shows or hides the label.
    SettingsText::setFixed(m_protocol, QStringLiteral("protocol 1"));
    line->addWidget(m_protocol);
    devices->addWidget(deviceLine);
    column()->addWidget(devices);

    connect(m_enabled, &SettingsSwitch::toggled, this, [this](bool on) {
        UserDefaults::standard().setValue(enabledKey(), on);
        showDevice();
    });
    connect(m_regenerate, &QPushButton::clicked, this, &RemoteSettingsPage::regenerate);
    // The status menu's switch writes the same key.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // Storing a new pairing code may announce its own key; only the switch's key matters here.
        if (key == enabledKey()) {
            // Keeps setChecked from emitting toggled, whose handler would store the value once
            // more.
            const QSignalBlocker blocker(m_enabled);
            m_enabled->setChecked(UserDefaults::standard().boolean(enabledKey()).value_or(false));
        }
    });
    showDevice();
}

void RemoteSettingsPage::appear() {
    showDevice();
}

void RemoteSettingsPage::regenerate() {
    // bounded excludes its upper limit, so the number lies between 0 and 999999. The width of 6
    // with a '0' fill keeps leading zeros: 4271 becomes "004271". system() draws from the
    // operating system's random source rather than a seeded generator.
    m_code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000u), 6, 10, QLatin1Char('0'));
    UserDefaults::standard().setValue(pairingCodeKey(), m_code);
    SettingsText::setFixed(m_codeLabel, m_code);
    showDevice();
}

void RemoteSettingsPage::showDevice() {
    // The callback is tested before the call, so services without one count as no device seen yet.
    const auto version = m_services.lastClientVersion ? m_services.lastClientVersion() : std::nullopt;
    SettingsParts::setDotColor(m_deviceDot, colorFromHex(version ? BriskletTokens::airyDark.success
                                                                 : BriskletTokens::airyDark.textTertiary));
    if (version) {
        // A reported version is fixed text, while the placeholder below is a key and so can follow
        // the interface language.
        SettingsText::setFixed(m_device, QStringLiteral("iPhone · ") + *version);
    } else {
        SettingsText::setKey(m_device, QStringLiteral("暂无设备"));
    }
    m_protocol->setVisible(version.has_value());
}
