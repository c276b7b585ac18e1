#pragma once

#include "settings/settings_page.h"
#include "settings/settings_services.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class SegmentedPicker;
class SettingsSwitch;

// Composes a feedback message from a kind, the user's text and, when chosen, the
// application and system versions; copies it and opens it as a mail to the feedback
// address. Nothing is sent by the application itself.
class FeedbackSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    static QString attachLogsKey() { return QStringLiteral("Brisklet.feedback.attachLogs"); }

    explicit FeedbackSettingsPage(const SettingsServices &services, QWidget *parent = nullptr);

    // The message: kind label, a blank line, the text as typed and, with diagnostics on,
    // a blank line, "---" and the version line. No line feed at the end.
    static QString payload(int kind, const QString &text, bool attachDiagnostics);
    // "mailto:<address>?subject=Brisklet%20Feedback&body=<payload, percent-encoded>".
    static QUrl mailLink(const QString &address, const QString &payload);
    // "<os name and version>" as this system reports it.
    static QString systemVersion();

    bool isSendable() const;
    void copy();
    void send();
    QString currentPayload() const;

    SegmentedPicker *kindPicker() const { return m_kind; }
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *placeholder() const { return m_placeholder; }
    SettingsSwitch *attachSwitch() const { return m_attach; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *sendButton() const { return m_send; }
    QLabel *sentLabel() const { return m_sentLabel; }

private:
    void render();

    SettingsServices m_services;
    int m_kindValue = 0;
    bool m_sent = false;
    SegmentedPicker *m_kind;
    QPlainTextEdit *m_editor;
    QLabel *m_placeholder;
    SettingsSwitch *m_attach;
    QPushButton *m_copy;
    QPushButton *m_send;
    QLabel *m_sentLabel;
};
