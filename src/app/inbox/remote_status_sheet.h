#pragma once

#include "agents/zorn/zorn_bridge_client.h"
#include "agents/zorn/zorn_session_reader.h"
#include "remote/wire/zorn_remote_approval.h"
#include "remote/wire/zorn_session_snapshot.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The inbox's sheet for work away from the desk: the pairing code the phone enters,
// the Zorn host's approvals waiting for an answer, and its latest sessions. It only
// shows the code; it never makes or checks one and does not need the server running.
class RemoteStatusSheet : public QDialog {
    Q_OBJECT

public:
    // A bridge client and a session reader of its own, over the default locations.
    explicit RemoteStatusSheet(const QString &pairingCode, QWidget *parent = nullptr);
    RemoteStatusSheet(const QString &pairingCode, const ZornBridgeClient::Configuration &bridge,
                      const ZornSessionReader &sessionsReader, QWidget *parent = nullptr);
    ~RemoteStatusSheet() override;

    // Reads the bridge and the sessions again; failures end in the error line.
    QCoro::Task<void> refresh();
    // Sends the decision; on success the approval's row goes, on failure the error line tells why.
    QCoro::Task<void> decide(ZornRemoteApproval approval, QString decision);

    QString pairingCode() const { return m_pairingCode; }
    const QList<ZornRemoteApproval> &approvals() const { return m_approvals; }
    const QList<ZornSessionSnapshot> &sessions() const { return m_sessions; }
    bool bridgeInstalled() const { return m_bridgeInstalled; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    int refreshesFinished() const { return m_refreshesFinished; }

    QPushButton *closeButton() const { return m_closeButton; }
    QPushButton *refreshButton() const { return m_refreshButton; }
    // The texts the sheet shows, top to bottom (tests, accessibility).
    QStringList shownTexts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void render();
    void renderApprovals();
    void renderSessions();
    QWidget *approvalRow(const ZornRemoteApproval &approval);
    QWidget *sessionRow(const ZornSessionSnapshot &session);
    // The Chinese form in the Chinese interface, the English one otherwise.
    static QString choose(const char *chinese, const char *english);

    QString m_pairingCode;
    std::shared_ptr<ZornBridgeClient> m_bridge;
    ZornSessionReader m_sessionsReader;
    QList<ZornRemoteApproval> m_approvals;
    QList<ZornSessionSnapshot> m_sessions;
    bool m_bridgeInstalled = false;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_refreshedOnShow = false;
    int m_refreshesFinished = 0;

    QPushButton *m_closeButton = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QVBoxLayout *m_approvalsLayout = nullptr;
    QVBoxLayout *m_sessionsLayout = nullptr;
    QLabel *m_errorLabel = nullptr;
};
