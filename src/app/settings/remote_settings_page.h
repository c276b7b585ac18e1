#pragma once

#include "settings/settings_page.h"
#include "settings/settings_services.h"

class QLabel;
class QPushButton;
class SettingsSwitch;

// This machine's side of the pairing with the phone: the switch that allows remote
// sessions, the pairing code with a button that makes a new one, and the last phone
// that spoke to the local-network server. The shell's server follows both settings.
class RemoteSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    static QString enabledKey() { return QStringLiteral("Brisklet.remoteContinuationEnabled"); }
    static QString pairingCodeKey() { return QStringLiteral("Brisklet.remotePairingCode"); }

    explicit RemoteSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    // Stores and shows a new code drawn uniformly from 000000 to 999999.
    void regenerate();
    QString code() const { return m_code; }

    SettingsSwitch *enabledSwitch() const { return m_enabled; }
    QLabel *codeLabel() const { return m_codeLabel; }
    QPushButton *regenerateButton() const { return m_regenerate; }
    QLabel *deviceLabel() const { return m_device; }

    void appear() override;

private:
    void showDevice();

    SettingsServices m_services;
    QString m_code;
    SettingsSwitch *m_enabled;
    QLabel *m_codeLabel;
    QPushButton *m_regenerate;
    QWidget *m_deviceDot;
    QLabel *m_device;
    QLabel *m_protocol;
};
