/*
 * Builds an agent record purely from its arguments, without looking at the disk: id "foo" gets the
 * path /usr/bin/foo, and detect is present whether or not it is readable.
 */
#include "support/test_agent.h"

AgentRecord testAgent(const QString &id, const QString &displayName, bool readable) {
    AgentRecord record;
    record.id = id;
    record.displayName = displayName;
    record.executablePath = QStringLiteral("/usr/bin/") + id;
    record.capabilities = {AgentRecord::Capability::detect};
    if (readable) {
        record.capabilities.insert(AgentRecord::Capability::session);
        record.capabilities.insert(AgentRecord::Capability::chat);
        record.capabilities.insert(AgentRecord::Capability::drive);
    }
    return record;
}
