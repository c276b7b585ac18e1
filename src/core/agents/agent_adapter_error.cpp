/*
 * Builds the adapter error through one named function per kind, so that a text or errno value is
 * set only for the kinds that carry it.
 */
#include "agents/agent_adapter_error.h"

#include <cstring>

AgentAdapterError::AgentAdapterError(Kind kind, const QString &text, int errorNumber)
    : m_kind(kind)
    , m_text(text)
    , m_errorNumber(errorNumber) {}

AgentAdapterError AgentAdapterError::malformed(const QString &text) {
    return AgentAdapterError(Kind::malformed, text, 0);
}

AgentAdapterError AgentAdapterError::unsupported() {
    return AgentAdapterError(Kind::unsupported, {}, 0);
}

AgentAdapterError AgentAdapterError::notFound() {
    return AgentAdapterError(Kind::notFound, {}, 0);
}

AgentAdapterError AgentAdapterError::platform(int errorNumber) {
    // The text is copied at once, as strerror's buffer may be overwritten by a later call.
    return AgentAdapterError(Kind::platform, QString::fromLocal8Bit(std::strerror(errorNumber)), errorNumber);
}
