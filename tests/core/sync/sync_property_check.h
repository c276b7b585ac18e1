#pragma once

#include "support/sync_device.h"
#include "sync_script.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <random>

// Which ids a scenario draws. Revision ids come from the seed and `revisions`;
// idea ids from the seed alone when `ideas` is 0, else from the seed and `ideas`.
// Which of two concurrent revisions sorts first, and which content of an idea
// keeps its id, follow from them.
struct IdDraw {
    quint64 ideas = 0;
    quint64 revisions = 0;
    bool operator==(const IdDraw &) const = default;
};

// How wide a random script is.
struct ScriptWidth {
    int fewestMachines;
    int mostMachines;
    int fewestSteps;
    int mostSteps;
    // Whether steps pick among a machine's ideas in the order of what they show
    // (then the same seed gives the same events under any ids) or of their ids.
    bool picksByContent;
    // Whether some edits were typed over the text a machine showed before its
    // last pass changed it (drawn apart from the other steps, so a seed's
    // events are the same either way).
    bool typesOverPasses;
};
inline constexpr ScriptWidth wideScripts{2, 5, 6, 60, true, true};
// The scripts before edits were typed over passes: their seeds replay what was found then.
inline constexpr ScriptWidth untypedWideScripts{2, 5, 6, 60, true, false};
// The scripts before they were widened: their seeds replay what was found then.
inline constexpr ScriptWidth narrowScripts{2, 4, 6, 40, false, false};

// Two to five machines over one shared folder, driven by a script, with the
// checks of what must hold once they have settled.
class SyncScenario {
public:
    // The seed draws each machine's clock and, for a random script, every step;
    // `machines` 0 draws their number too.
    explicit SyncScenario(quint64 seed, int machines = 0, IdDraw ids = {}, ScriptWidth width = wideScripts);

    SyncDevice &machine(int index) { return *m_machines.at(index); }
    int machineCount() const { return int(m_machines.size()); }

    QUuid save(int machine, const QString &text);
    // The idea the script saved first.
    QUuid firstSaved() const { return m_firstSaved; }
    // False when the store refused (an idea handed to Codex keeps its text).
    // `typedOver`: the text the user saw when the typing began, where a pass changed it since.
    bool edit(int machine, const QUuid &id, const QString &text,
              const std::optional<QString> &typedOver = std::nullopt);
    void archive(int machine, const QUuid &id);
    void restore(int machine, const QUuid &id);
    // Routes the idea to a Codex task and queues it there.
    void queue(int machine, const QUuid &id);
    void pass(int machine);
    // The id the machine shows the text under, if it shows it once.
    QUuid idOf(int machine, const QString &text) const;

    // Runs a step on the idea that shows its text; a step whose idea the
    // machine does not show, or shows twice, is a problem settleAndCheck reports.
    void run(const ScriptStep &step);
    void run(const QList<ScriptStep> &steps);
    // A replay under other idea ids may find a step's idea shown otherwise (the
    // content that keeps an id follows the ids): such a step is left out
    // instead of counted as a problem, and one whose text a text delivered
    // twice shows twice takes the first; what must hold once settled still holds.
    void skipStepsNotShown() { m_skipStepsNotShown = true; }
    // Steps drawn from the seed, as many as the width allows.
    void runRandomScript();
    // The steps run so far, to replay them under other ids.
    const QList<ScriptStep> &steps() const { return m_steps; }

    // Every machine passes until a whole round changes nothing; then the
    // problems found, none when everything holds (what every machine shows
    // follows them, indented).
    QStringList settleAndCheck();
    const QStringList &script() const { return m_script; }
    // Each step with what its machine showed after it, then what every machine
    // shows once settled: what two runs of the same events compare.
    const QStringList &views() const { return m_views; }
    // The same with ids aside: texts, archive states and how many copies,
    // what runs under other idea ids compare.
    const QStringList &contentViews() const { return m_contentViews; }
    // Whether the machines settled a conflict or published a decision, the
    // only steps where the order of ids could tell.
    bool settledAConflict() const;

private:
    struct Snapshot;
    Snapshot snapshot() const;
    QStringList check() const;
    QString describe(int machine, const QUuid &id) const;
    // The text of the idea in the machine's store.
    QString textOn(int machine, const QUuid &id) const;
    QString shown(int machine) const;
    QString shownAsContent(int machine) const;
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
    // The ideas that show the text and state on the machine, originals first,
    // then in id order.
    QList<SharedIdea> showing(int machine, const QString &text, bool archived) const;
    // The step naming the idea the machine shows.
    ScriptStep stepOn(ScriptStep::Kind kind, int machine, const SharedIdea &idea) const;
    QUuid resolve(const ScriptStep &step);
    // Where an edit typed over `seen` before the machine's last pass lands, and
    // over what: none when no one idea showed it.
    std::pair<QUuid, std::optional<QString>> typingTarget(int machine, const QString &seen) const;
    // One of the candidates: as often as all of them, one of those each kind
    // favours, where there are any.
    SharedIdea pick(const QList<SharedIdea> &candidates,
                    const QList<std::function<bool(const SharedIdea &)>> &favoured);

    std::mt19937_64 m_random;
    // Draws which edits were typed over a pass, apart from the steps.
    std::mt19937_64 m_typing;
    // Each machine's texts just before its last pass, and the ideas it changed since.
    QHash<int, QHash<QUuid, QString>> m_shownBeforePass;
    QHash<int, QSet<QUuid>> m_changedSincePass;
    ScriptWidth m_width;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<SyncDevice>> m_machines;
    QStringList m_script;
    QStringList m_views;
    QStringList m_contentViews;
    QList<ScriptStep> m_steps;
    QStringList m_stepProblems;
    bool m_skipStepsNotShown = false;
    int m_nextText = 0;
    QUuid m_firstSaved;
    QSet<QUuid> m_saved;
    // Every text the script saved or edited in, and those a later edit replaced:
    // the others must stay shown.
    QSet<QString> m_written;
    QSet<QString> m_replaced;
    // The machines that typed, edited, archived, restored or queued an idea
    // while it showed each text: a text only its writer changed and then
    // replaced is no one's any more.
    QHash<QString, QSet<int>> m_changedBy;
    // Which machine changed each idea last, and at which step; the steps at which each machine passed.
    struct Touch {
        int machine = 0;
        int step = 0;
    };
    QHash<QUuid, Touch> m_touched;
    QHash<int, QList<int>> m_passes;
    int m_stepCount = 0;
};

// One seed of the property check: its random script settled and checked, and
// where a conflict was settled, the same events again under other ids, which
// must show the same at every step and end alike.
struct SeedOutcome {
    QStringList script;
    QStringList problems;
};
// The ids of the first run: `draw` 0 pins them to the seed, any other draws
// both idea and revision ids from it. The replays' ids follow from the seed and
// `draw`, so both replay the whole check.
SeedOutcome checkSeed(quint64 seed, quint64 draw = 0, const ScriptWidth &width = wideScripts);
// A seed that once failed, and what went wrong then.
struct FailedSeed {
    quint64 seed;
    const char *what;
    // The draw of ids it failed under; 0 for the ids its seed pins.
    quint64 draw = 0;
};
// Checks each seed under the ids it failed under, failing the running test with
// the seed, what went wrong then and its script for each that does not settle.
void expectSeedsSettle(const QList<FailedSeed> &seeds, const ScriptWidth &width);
// The ids of the first run and of each replay.
IdDraw firstDraw(quint64 draw);
QList<IdDraw> replayDraws(quint64 draw);
