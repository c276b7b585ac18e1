#pragma once

#include <QObject>

// The application-wide "Brisklet.hooksChanged" signal: whoever installs or removes
// the Codex hook posts it, and the shell restarts or stops its hook event monitor.
class HooksChangedNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr const char *notificationName = "Brisklet.hooksChanged";

    // The one process-wide instance; it lives in the thread that first asks for it,
    // so ask from the main thread.
    static HooksChangedNotifier &instance();

    void post();

Q_SIGNALS:
    void hooksChanged();

private:
    HooksChangedNotifier() = default;
};
