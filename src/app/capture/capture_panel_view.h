#pragma once

#include "store/wren_notification.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class LarkspurStore;
class NativeTextEditor;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class QWidget;
class ThreadContextPicker;

// The content of the capture panel: header (breadcrumb, status, pickers, refresh), the editor
// with its placeholder and templates, and the footer (message or hint, copy, Save, Queue).
// It keeps no state of its own: it re-reads the store whenever the store changes.
class CapturePanelView : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> onSave;
        std::function<void()> onQueue;
        std::function<void()> onNewCapture;
        std::function<void()> onOpenInbox;
        std::function<void()> onClose;
    };
    // Copies a text and brings the Codex app forward; answers the notification to publish.
    using CopyAndOpen = std::function<QCoro::Task<WrenNotification>(QString text)>;

    CapturePanelView(LarkspurStore &store, Callbacks callbacks, QWidget *parent = nullptr);
    ~CapturePanelView() override;

    void setCopyAndOpen(CopyAndOpen copyAndOpen) { m_copyAndOpen = std::move(copyAndOpen); }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    bool reduceMotion() const { return m_reduceMotion; }

    NativeTextEditor *editor() const { return m_editor; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *queueButton() const { return m_queueButton; }

    // Re-reads everything shown from the store.
    void render();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void renderHeader();
    void renderEditorAndFooter();
    QWidget *buildHeader();
    QWidget *buildEditor();
    QWidget *buildFooter();
    void copyAndOpenCodex();
    void insertTemplateText(const QString &mandarin, const QString &english);

    LarkspurStore &m_store;
    Callbacks m_callbacks;
    CopyAndOpen m_copyAndOpen;
    bool m_reduceMotion = false;
    std::optional<QUuid> m_shownNotificationId;

    QWidget *m_statusDot = nullptr;
    QLabel *m_statusText = nullptr;
    ThreadContextPicker *m_sourcePicker = nullptr;
    ThreadContextPicker *m_targetPicker = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QProgressBar *m_refreshProgress = nullptr;
    NativeTextEditor *m_editor = nullptr;
    QToolButton *m_templateButton = nullptr;
    QWidget *m_messageSlot = nullptr;
    QLabel *m_messageText = nullptr;
    QLabel *m_hint = nullptr;
    QGraphicsOpacityEffect *m_messageFade = nullptr;
    QPointer<QPropertyAnimation> m_messageAnimation;
    QToolButton *m_copyButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_queueButton = nullptr;
    QProgressBar *m_queueProgress = nullptr;
};
