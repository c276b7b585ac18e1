/*
 * Keeps the composing flag and a counter that compose() raises, so a request made while already
 * composing still sends a signal.
 */
#include "inbox/inbox_presentation.h"

InboxPresentation::InboxPresentation(QObject *parent)
    : QObject(parent) {}

void InboxPresentation::setComposing(bool composing) {
    if (m_isComposing == composing) {
        return;
    }
    m_isComposing = composing;
    Q_EMIT isComposingChanged(composing);
}

void InboxPresentation::compose() {
    setComposing(true);
    ++m_focusGeneration;
    Q_EMIT focusGenerationChanged(m_focusGeneration);
}
