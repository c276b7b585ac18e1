#pragma once

#include "sync_device.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <random>

// Two to four machines over one shared folder, driven by a script, with the
// checks of what must hold once they have settled.
class SyncScenario {
public:
    // The seed draws each machine's clock and, for a random script, every step.
    // The revision ids come from the seed and idDraw: another draw replays the
    // same events under other revision ids (so in another order of concurrent
    // revisions).
    explicit SyncScenario(quint64 seed, int machines = 0, quint64 idDraw = 0);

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

    // 6 to 40 steps drawn from the seed.
    void runRandomScript();
    // Every machine passes until a whole round changes nothing; then the
    // problems found, none when everything holds.
    QStringList settleAndCheck();
    const QStringList &script() const { return m_script; }
    // Each step with what its machine showed after it, then what every machine
    // shows once settled: what two runs of the same events compare.
    const QStringList &views() const { return m_views; }
    // Whether the machines settled a conflict or published a decision, the
    // only steps where the order of revision ids could tell.
    bool settledAConflict() const;

private:
    struct Snapshot;
    Snapshot snapshot() const;
    QStringList check() const;
    QString describe(int machine, const QUuid &id) const;
    QString shown(int machine) const;
    // Appends the step to the script and what the machine shows after it to the views.
    void note(int machine, const QString &step);
    void trace(int machine);
    // Whether the machine keeps its own state of the idea (handed to Codex).
    bool keeps(int machine, const QUuid &id) const;
    bool keptElsewhere(int machine, const QUuid &id) const;
    bool isCopy(const QUuid &id) const { return !m_saved.contains(id); }
    // Whether another machine changed the idea and the machine has not seen it yet.
    bool changedElsewhere(int machine, const QUuid &id) const;
    void touch(int machine, const QUuid &id);
    // One of the candidates: as often as all of them, one of those each kind
    // favours, where there are any.
    SharedIdea pick(const QList<SharedIdea> &candidates,
                    const QList<std::function<bool(const SharedIdea &)>> &favoured);

    std::mt19937_64 m_random;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<SyncDevice>> m_machines;
    QStringList m_script;
    QStringList m_views;
    int m_nextText = 0;
    QUuid m_firstSaved;
    QSet<QUuid> m_saved;
    // Every text the script saved or edited in, and those a later edit replaced:
    // the others must stay shown.
    QSet<QString> m_written;
    QSet<QString> m_replaced;
    // Which machine changed each idea last, and at which step; the steps at which each machine passed.
    struct Touch {
        int machine = 0;
        int step = 0;
    };
    QHash<QUuid, Touch> m_touched;
    QHash<int, QList<int>> m_passes;
    int m_steps = 0;
};

// One seed of the property check: its random script settled and checked, and
// where a conflict was settled, the same events again under other revision
// ids, which must end alike.
struct SeedOutcome {
    QStringList script;
    QStringList problems;
};
SeedOutcome checkSeed(quint64 seed);
