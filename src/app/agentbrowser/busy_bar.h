#pragma once

#include <QProgressBar>
#include <QTimer>

// A thin indeterminate bar for a load that may take long. It appears only once the load
// has run for a moment, so quick loads cost no drawing, and it keeps its place in the
// layout while hidden, so showing it never moves what is below.
class BusyBar : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int showDelayMs = 200;

    explicit BusyBar(QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    bool m_busy = false;
    QTimer m_delay;
};
