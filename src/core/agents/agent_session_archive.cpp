/*
 * Reads the starred list anew from the defaults for each question and writes it back whole on each
 * toggle; nothing is cached, so setDefaults takes effect at the next call.
 */
#include "agents/agent_session_archive.h"

#include "platform/user_defaults.h"

#include <QStringList>

namespace {

// The pointer is borrowed and not deleted here, so the object set must outlive its use.
UserDefaults *&overridden() {
    static UserDefaults *defaults = nullptr;
    return defaults;
}

QString entry(const QString &agentID, const QString &sessionID) {
    return agentID + QLatin1Char('|') + sessionID;
}

QStringList starred() {
    return AgentSessionArchive::defaults()
        .stringList(AgentSessionArchive::storageKey)
        .value_or(QStringList());
}

} // namespace

namespace AgentSessionArchive {

UserDefaults &defaults() {
    UserDefaults *defaults = overridden();
    return defaults ? *defaults : UserDefaults::standard();
}

void setDefaults(UserDefaults *defaults) {
    overridden() = defaults;
}

bool isStarred(const QString &agentID, const QString &sessionID) {
    return starred().contains(entry(agentID, sessionID));
}

bool toggle(const QString &agentID, const QString &sessionID) {
    QStringList list = starred();
    const QString key = entry(agentID, sessionID);
    // removeOne both tests and unstars: with "codex|1", "codex|2" stored, toggling "codex|1"
    // leaves "codex|2", and toggling it again appends it last.
    const bool nowStarred = !list.removeOne(key);
    if (nowStarred) {
        list.append(key);
    }
    defaults().setValue(storageKey, list);
    return nowStarred;
}

} // namespace AgentSessionArchive
