#pragma once

#include "store/capture_status.h"

#include <QList>
#include <QWidget>

#include <optional>

class BriskletChip;

// The row of status chips above the inbox list. The selection belongs to the caller.
class StatusFilterRow : public QWidget {
    Q_OBJECT

public:
    struct Option {
        std::optional<CaptureStatus> status;
        QString title;
        QString id;
    };

    explicit StatusFilterRow(QWidget *parent = nullptr);

    // "All", "Draft", "Queued", "Saved", and "Archived" so archived ideas stay reachable.
    static QList<Option> options();

    void setSelection(std::optional<CaptureStatus> status);
    // The row's own inset left and right (16 unless a container cancels it).
    void setHorizontalInset(int inset);
    std::optional<CaptureStatus> selection() const { return m_selection; }
    const QList<BriskletChip *> &chips() const { return m_chips; }

Q_SIGNALS:
    // A chip was clicked; the caller decides whether the selection changes.
    void selectionRequested(std::optional<CaptureStatus> status);

private:
    QList<BriskletChip *> m_chips;
    QList<Option> m_options;
    std::optional<CaptureStatus> m_selection;
};
