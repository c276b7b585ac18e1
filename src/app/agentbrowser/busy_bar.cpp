/*
 * Delays showing the bar with a single-shot timer that setBusy(false) stops, so a load of 150 ms
 * never shows it.
 */
#include "agentbrowser/busy_bar.h"

BusyBar::BusyBar(QWidget *parent)
    : QProgressBar(parent) {
    setRange(0, 0);
    setTextVisible(false);
    setFixedHeight(3);
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
    m_delay.setSingleShot(true);
    m_delay.setInterval(showDelayMs);
    connect(&m_delay, &QTimer::timeout, this, [this] { setVisible(m_busy); });
}

void BusyBar::setBusy(bool busy) {
    // A repeated true must not restart the delay and push the bar back.
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    if (busy) {
        m_delay.start();
    } else {
        m_delay.stop();
        hide();
    }
}
