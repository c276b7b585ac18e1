/*
 * Creates the notifier on first use and turns each post() into the signal.
 */
#include "hooks/hooks_changed_notifier.h"

HooksChangedNotifier &HooksChangedNotifier::instance() {
    static HooksChangedNotifier notifier;
    return notifier;
}

void HooksChangedNotifier::post() {
    Q_EMIT hooksChanged();
}
