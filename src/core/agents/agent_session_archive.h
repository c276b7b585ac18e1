#pragma once

#include <QString>

class UserDefaults;

// The sessions the user starred, kept in the user defaults under
// "Brisklet.starredSessions" as a list of "<agent id>|<session id>" texts in the
// order they were starred. Called on the main thread only.
namespace AgentSessionArchive {

inline const QString storageKey = QStringLiteral("Brisklet.starredSessions");

// The defaults read and written; the standard ones unless set (tests).
UserDefaults &defaults();
// Null restores the standard defaults.
void setDefaults(UserDefaults *defaults);

bool isStarred(const QString &agentID, const QString &sessionID);
// Stars or unstars the session; returns whether it is starred now.
bool toggle(const QString &agentID, const QString &sessionID);

} // namespace AgentSessionArchive
