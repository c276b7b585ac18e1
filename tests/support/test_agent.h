#pragma once

#include "agents/agent_record.h"

#include <QString>

// An agent as discovery reports it: installed under /usr/bin; a readable one also has sessions,
// chat and drive.
AgentRecord testAgent(const QString &id, const QString &displayName, bool readable);
