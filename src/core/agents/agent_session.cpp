/*
 * Chains one seed through the seven fields that equality compares, so nothing outside equality can
 * change a session's hash.
 */
#include "agents/agent_session.h"

#include "store/value_hash.h"

size_t qHash(const AgentSession &session, size_t seed) {
    seed = qHash(session.id, seed);
    seed = qHash(session.agentID, seed);
    seed = qHash(session.title, seed);
    seed = ValueHash::date(session.updatedAt, seed);
    seed = ValueHash::optional(session.projectPath, seed);
    seed = ValueHash::optional(session.messageCount, seed);
    return qHash(session.locator, seed);
}
