#pragma once

#include "design/line_limited_label.h"
#include "store/capture_item.h"
#include "store/work_context_item.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class CaptureRoutePicker;
class CaptureStatusBadge;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The callbacks through which the detail editor changes one capture.
struct CaptureDetailCallbacks {
    // The edited text, and the stored text the editor showed when the typing began.
    std::function<bool(const QString &, const QString &)> onTextChange;
    std::function<bool(const std::optional<QString> &, const std::optional<QString> &)> onRouteChange;
    std::function<void()> onQueue;
    std::function<void()> onArchive;
    std::function<void()> onRestore;
    std::function<void(const QString &)> onCopyAndOpenCodex;
};

// Edits one capture: header, route pickers, a text editor that saves itself after a pause
// in typing, and the copy, archive or restore, and queue or retry actions.
class CaptureDetailView : public QWidget {
    Q_OBJECT

public:
    CaptureDetailView(const CaptureItem &capture, const QList<WorkContextItem> &contexts, bool isBusy,
                      CaptureDetailCallbacks callbacks, QWidget *parent = nullptr);
    ~CaptureDetailView() override;

    // A newer snapshot of the same capture, the task list or the busy flag.
    void setCapture(const CaptureItem &capture);
    // Goes on in another capture that now holds the text this one showed (sync moved it there):
    // the editor keeps what it holds, typing in progress included, and saves into that capture.
    void follow(const CaptureItem &capture);
    void setContexts(const QList<WorkContextItem> &contexts);
    void setBusy(bool isBusy);

    const CaptureItem &capture() const { return m_capture; }
    QString editedText() const { return m_editedText; }
    bool hasUnsavedTyping() const { return m_hasUnsavedTyping; }
    bool canEditRoute() const;
    // The text takes edits: as the route does, and also while an archive from another machine
    // arrived after the user began typing here, so no key is lost.
    bool canEditText() const;
    // Pushes a pending edit to the store; false when it was refused (the edit is dropped).
    bool commitEditedText();
    // Saves a pending edit once, as the view goes away; the autosave will not run again.
    void leave();
    void setAutosaveDelay(std::chrono::milliseconds delay) { m_autosave.setInterval(delay); }

    // Reached by tests and the header.
    QPlainTextEdit *editor() const { return m_editor; }
    CaptureRoutePicker *sourcePicker() const { return m_sourcePicker; }
    CaptureRoutePicker *targetPicker() const { return m_targetPicker; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *archiveButton() const { return m_archiveButton; }
    QPushButton *restoreButton() const { return m_restoreButton; }
    QPushButton *queueButton() const { return m_queueButton; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *errorLabel() const { return m_error; }
    bool showsProgress() const;

private:
    void setEditedText(const QString &text);
    void editedTextChanged(bool typed);
    bool commitWith(const CaptureItem &capture);
    void selectRoute(const std::optional<QString> &source, const std::optional<QString> &target);
    void refresh();

    CaptureItem m_capture;
    QList<WorkContextItem> m_contexts;
    bool m_isBusy = false;
    CaptureDetailCallbacks m_callbacks;
    QString m_editedText;
    bool m_hasUnsavedTyping = false;
    // The stored text the editor showed when the unsaved typing began.
    QString m_typedOver;
    // The user typed in this view.
    bool m_typedHere = false;
    bool m_settingText = false;
    bool m_left = false;

    QTimer m_autosave;
    CaptureItem m_autosaveCapture;

    LineLimitedLabel *m_title;
    CaptureStatusBadge *m_badge;
    QLabel *m_time;
    CaptureRoutePicker *m_sourcePicker;
    CaptureRoutePicker *m_targetPicker;
    QPlainTextEdit *m_editor;
    QLabel *m_error;
    QPushButton *m_copyButton;
    QPushButton *m_archiveButton;
    QPushButton *m_restoreButton;
    QPushButton *m_queueButton;
    QProgressBar *m_progress;
};
