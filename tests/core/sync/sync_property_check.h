#pragma once

#include "sync_device.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <random>

// Two or three machines over one shared folder, driven by a script, with the
// checks of what must hold once they have settled.
class SyncScenario {
public:
    // The seed draws the revision ids (so which of two concurrent revisions
    // sorts first) and, for a random script, every step.
    explicit SyncScenario(quint64 seed, int machines = 0);

    SyncDevice &machine(int index) { return *m_machines.at(index); }
    int machineCount() const { return int(m_machines.size()); }

    QUuid save(int machine, const QString &text);
    // The idea the script saved first.
    QUuid firstSaved() const { return m_firstSaved; }
    // False when the store refused (an idea handed to Codex keeps its text).
    bool edit(int machine, const QUuid &id, const QString &text);
    void archive(int machine, const QUuid &id);
    void restore(int machine, const QUuid &id);
    // Routes the idea to a Codex task and queues it there.
    void queue(int machine, const QUuid &id);
    void pass(int machine);
    // The id the machine shows the text under, if it shows it once.
    QUuid idOf(int machine, const QString &text) const;

    // 6 to 20 steps drawn from the seed.
    void runRandomScript();
    // Every machine passes until a whole round changes nothing; then the
    // problems found, none when everything holds.
    QStringList settleAndCheck();
    const QStringList &script() const { return m_script; }

private:
    struct Snapshot;
    Snapshot snapshot() const;
    QStringList check() const;
    QString describe(int machine, const QUuid &id) const;
    void trace(int machine);

    std::mt19937_64 m_random;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<SyncDevice>> m_machines;
    QStringList m_script;
    int m_nextText = 0;
    QUuid m_firstSaved;
};
