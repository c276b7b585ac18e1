#pragma once

#include "store/capture_status.h"

#include <QWidget>

// A status's name and symbol on a capsule tinted with the status colour.
class CaptureStatusBadge : public QWidget {
    Q_OBJECT

public:
    explicit CaptureStatusBadge(CaptureStatus status, QWidget *parent = nullptr);

    CaptureStatus status() const { return m_status; }
    void setStatus(CaptureStatus status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CaptureStatus m_status;
};
