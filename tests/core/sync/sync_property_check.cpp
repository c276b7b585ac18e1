/*
 * Drives several simulated machines that share one temporary cloud folder through a script of
 * saves, edits, archivings, queueings and sync passes, then checks that they settle on the same
 * ideas. Random choices become script steps that name an idea by its text, state and place, never
 * by its id, so the same steps can be replayed under other ids. Carrying out a step updates the
 * store, records who changed which text, and adds a view of what the machine then shows. Settling
 * comes after the script; its checks rest on those records and on the journals. A seed that
 * settled a conflict is replayed under other ids and its views compared.
 */
#include "sync_property_check.h"

#include "platform/cloud/folder_cloud_account.h"
#include "store/capture_status.h"
#include "sync/settled_revision.h"

#include "support/run_task.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

// Memory-backed where the machine has it: a scenario writes many small files.
QString scratchRoot() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
}

QString folderOf(const QTemporaryDir &root) {
    return root.filePath(QStringLiteral("Sync/Pebblewright"));
}

// Composing the text first gives two canonically equal spellings one key. The archive state is
// part of the key, so t1 shown plain and t1 shown archived are two contents, not one shown twice.
QString contentKey(const QString &text, bool archived) {
    return text.normalized(QString::NormalizationForm_C) +
           (archived ? QStringLiteral(" [archived]") : QString());
}

// Tells whether a capture is handed to Codex or on its way there. An archived capture is judged by
// its status before archiving, so a queued idea stays protected in the archive. Where that earlier
// status was not recorded it counts as unknown, and unknown counts as protected.
bool isProtected(const CaptureItem &item) {
    const CaptureStatus effective = item.status == CaptureStatus::archived
                                        ? item.statusBeforeArchive.value_or(CaptureStatus::unknown)
                                        : item.status;
    return effective == CaptureStatus::queueing || effective == CaptureStatus::queued ||
           effective == CaptureStatus::unknown;
}

} // namespace

// What settling compares between rounds: each machine's captures without drafts, and the number of
// revisions in its journal, or -1 for a machine without a session. Equal snapshots before and
// after a round mean that the passes changed no such capture and left every count as it was.
struct SyncScenario::Snapshot {
    QList<QList<CaptureItem>> captures;
    QList<qsizetype> revisions;
    bool operator==(const Snapshot &) const = default;
};

// The random streams are kept apart so that another IdDraw changes ids and nothing else. m_random
// gives the machine count, the clocks and the script's choices, m_typing decides about typing over
// a pass, and two further generators give the revision and idea ids. A scenario built again with
// the same seed, width and machines argument therefore has the same machines and clocks. A
// machines argument of 0 asks for a random count within the width.
SyncScenario::SyncScenario(quint64 seed, int machines, IdDraw ids, ScriptWidth width)
    : m_random(seed)
    , m_typing(seed ^ 0x7479706564ULL)
    , m_width(width)
    , m_root(scratchRoot() + QStringLiteral("/pebblewright-sync-XXXXXX")) {
    // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(FolderCloudAccount::setUp(folderOf(m_root)).has_value());
    if (machines == 0) {
        machines = std::uniform_int_distribution<int>(width.fewestMachines, width.mostMachines)(m_random);
    }
    // std::seed_seq keeps 32 bits of each value, so both halves of the seed and of the draw go in.
    // Otherwise two seeds that differ in their high bits alone would give the same revision ids.
    std::seed_seq revisionSeed{quint32(seed), quint32(seed >> 32), quint32(ids.revisions),
                               quint32(ids.revisions >> 32)};
    std::mt19937_64 revisionIDs(revisionSeed);
    // The extra last word keeps this stream apart from the revision ids when both halves of the
    // draw are equal, as firstDraw() makes them.
    std::seed_seq ideaSeed{quint32(seed), quint32(seed >> 32), quint32(ids.ideas), quint32(ids.ideas >> 32),
                           quint32(0x1dea)};
    std::mt19937_64 ideaIDs(ideaSeed);
    for (int index = 0; index < machines; ++index) {
        // With ids.ideas 0, the number for idea ids follows from the seed and the machine: seed 7
        // gives machine 1 the value 7 * 16 + 1 = 113. The factor 16 keeps neighbouring seeds apart
        // for up to 16 machines. In the other case the shift drops one bit, so the value fits a
        // qint64 without turning negative.
        SyncDevice::Pinned pinned;
        // Which content of an idea keeps its id follows from the idea ids.
        pinned.ideaIDs = ids.ideas == 0 ? qint64(seed % 1'000'000) * 16 + index : qint64(ideaIDs() >> 1);
        // Machines minutes apart, in either order.
        pinned.start =
            1'700'000'000'000 + std::uniform_int_distribution<qint64>(-15 * 60'000, 15 * 60'000)(m_random);
        // Several changes within one millisecond, a millisecond apart, or up to minutes apart.
        pinned.step = [random = std::mt19937_64(m_random())]() mutable -> qint64 {
            // Two of the four draws fall to the default, so about a quarter of the steps are 0 ms,
            // a quarter 1 ms, and half lie between 2 ms and two minutes. The generator belongs to
            // this clock and took one number from m_random, so reading the clock more often does
            // not shift the script's choices.
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                return 0;
            case 1:
                return 1;
            default:
                return std::uniform_int_distribution<qint64>(2, 120'000)(random);
            }
        };
        // All devices get the same root and the same cloud folder, which is how their passes meet.
        // The folder goes in through the defaults, and the device is opened afterwards.
        auto device = std::make_unique<SyncDevice>(
            QStringLiteral("iCloud.app.pebblewright"), IdeaSyncController::TransportFactory{},
            [this](UserDefaults &defaults) {
                defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), folderOf(m_root));
            },
            m_root.path(), std::move(pinned));
        device->open();
        // Replaces the source of revision ids with a repeatable one before the first pass. Each
        // machine owns its generator, so the ids it hands out do not depend on how many revisions
        // another machine has written.
        device->controller().setRevisionIDSource([random = std::mt19937_64(revisionIDs())]() mutable {
            QByteArray bytes(16, Qt::Uninitialized);
            for (char &byte : bytes) {
                byte = char(random());
            }
            // Sets the version 4 and variant bits of RFC 4122, so the random bytes form a valid
            // UUID. At byte 6, 0xab becomes 0x4b; at byte 8, 0xff becomes 0xbf.
            bytes[6] = char((bytes[6] & 0x0f) | 0x40);
            bytes[8] = char((bytes[8] & 0x3f) | 0x80);
            return QUuid::fromRfc4122(bytes);
        });
        // The fake bridge answers with a single thread, t1, the one queue() routes ideas to. The
        // threads are refreshed here, before the first step, so that a script may queue at any
        // point.
        device->bridge().setImmediateThreads(FakeCodexBridge::ThreadsResult(QList<WorkContextItem>{
            WorkContextItem{.id = QStringLiteral("t1"), .title = QStringLiteral("Task")}}));
        device->bridge().setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
        runTask(device->store().refreshThreads());
        m_machines.push_back(std::move(device));
    }
    m_script.append(QStringLiteral("%1 machines").arg(machines));
}

// Looks in the store and not in ideas(), because a SharedIdea carries no queueing status. An id
// the store does not hold gives false.
bool SyncScenario::keeps(int machine, const QUuid &id) const {
    const QList<CaptureItem> &captures = m_machines.at(machine)->store().captures();
    return std::any_of(captures.begin(), captures.end(), [&](const CaptureItem &item) {
        return item.id == id && item.status != CaptureStatus::draft && isProtected(item);
    });
}

bool SyncScenario::keptElsewhere(int machine, const QUuid &id) const {
    for (int index = 0; index < machineCount(); ++index) {
        if (index != machine && keeps(index, id)) {
            return true;
        }
    }
    return false;
}

// Words an idea for the script by its text and state. Callers ask before they change the idea, so
// the script tells what the user saw. Machines are named by letter, index 0 being A: an archived
// copy queued on machines 0 and 2 reads "t3" (archived, a copy, queued on AC). An id the store
// does not hold comes back as the bare id.
QString SyncScenario::describe(int machine, const QUuid &id) const {
    for (const CaptureItem &item : m_machines.at(machine)->store().captures()) {
        if (item.id != id) {
            continue;
        }
        QStringList tags;
        if (item.status == CaptureStatus::archived) {
            tags.append(QStringLiteral("archived"));
        }
        if (isCopy(id)) {
            tags.append(QStringLiteral("a copy"));
        }
        QString keptOn;
        for (int index = 0; index < machineCount(); ++index) {
            if (keeps(index, id)) {
                keptOn.append(QChar('A' + index));
            }
        }
        if (!keptOn.isEmpty()) {
            tags.append(QStringLiteral("queued on %1").arg(keptOn));
        }
        return QStringLiteral("\"%1\"%2")
            .arg(item.text,
                 tags.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(tags.join(QStringLiteral(", "))));
    }
    return id.toString();
}

// Names each idea by the first 8 characters of its id, in the order ideas() gives. Such views can
// match only between runs that share their idea ids; shownAsContent() serves the others.
QString SyncScenario::shown(int machine) const {
    QStringList shown;
    for (const SharedIdea &idea : m_machines.at(machine)->ideas()) {
        shown.append(QStringLiteral("%1=%2").arg(idea.id.toString(QUuid::WithoutBraces).left(8),
                                                 contentKey(idea.text, idea.archived)));
    }
    return shown.join(QStringLiteral(", "));
}

// Tells whether another machine was the last to change the idea and this one cannot have seen that
// yet. A step's number is the count of steps noted before it. Say B edits at 4 and passes at 6: A,
// which last passed at 5, has not seen the change, and a pass at 8 brings it. If B has not passed
// since, or A never has, the answer is true.
bool SyncScenario::changedElsewhere(int machine, const QUuid &id) const {
    const auto touched = m_touched.constFind(id);
    if (touched == m_touched.constEnd() || touched->machine == machine) {
        return false;
    }
    // Seen once the machine that changed it passed and this one passed after that.
    const QList<int> uploads = m_passes.value(touched->machine);
    // The search needs ascending numbers. pass() appends m_stepCount and note() raises it
    // afterwards, so the list stays sorted without duplicates.
    const auto upload = std::upper_bound(uploads.begin(), uploads.end(), touched->step);
    const QList<int> own = m_passes.value(machine);
    return upload == uploads.end() || own.isEmpty() || own.last() < *upload;
}

// Has to run before note() raises m_stepCount, so that a touch and a pass are numbered alike and
// changedElsewhere() can compare them. A later touch of the same idea replaces the earlier one:
// only the last machine to change it is remembered. A refused edit is recorded too.
void SyncScenario::touch(int machine, const QUuid &id) {
    m_touched.insert(id, Touch{machine, m_stepCount});
    m_changedSincePass[machine].insert(id);
}

// The view without ids: contents are sorted, so the order of ids plays no part, and copies are
// merely counted. Under other idea ids the two contents of one idea may trade places as original
// and copy, and this view stays the same.
QString SyncScenario::shownAsContent(int machine) const {
    QStringList shown;
    int copies = 0;
    for (const SharedIdea &idea : m_machines.at(machine)->ideas()) {
        shown.append(contentKey(idea.text, idea.archived));
        copies += isCopy(idea.id) ? 1 : 0;
    }
    shown.sort();
    return QStringLiteral("%1; %2 copies").arg(shown.join(QStringLiteral(", "))).arg(copies);
}

// Ends each step, after its effect, so the views hold what the machine shows as a result. Both
// view lists grow by one entry per step, also for a step whose idea was not shown. checkSeed()
// relies on that when it compares two runs entry by entry.
void SyncScenario::note(int machine, const QString &step) {
    ++m_stepCount;
    m_script.append(step);
    const QChar name('A' + machine);
    m_views.append(QStringLiteral("%1 => %2 shows %3").arg(step).arg(name).arg(shown(machine)));
    // The step as described names copies, which other idea ids can swap.
    m_contentViews.append(
        QStringLiteral("step %1 => %2 shows %3").arg(m_stepCount).arg(name).arg(shownAsContent(machine)));
}

// Besides saving, this fills the records check() judges by: m_written holds texts that have to
// stay shown until replaced, and m_changedBy the machines that had a hand in a text.
QUuid SyncScenario::save(int machine, const QString &text) {
    const QUuid id = this->machine(machine).save(text);
    m_saved.insert(id);
    m_written.insert(text);
    m_changedBy[text].insert(machine);
    if (m_firstSaved.isNull()) {
        m_firstSaved = id;
    }
    touch(machine, id);
    note(machine, QStringLiteral("%1 saves \"%2\"").arg(QChar('A' + machine)).arg(text));
    return id;
}

// typedOver is the text the user began typing over; without it, the text the idea has now is
// taken. updateText() gets it along with the new text and may refuse. After a refusal the new text
// stays out of m_written, so check() does not ask for it, and the old one out of m_replaced, so
// check() still expects it.
bool SyncScenario::edit(int machine, const QUuid &id, const QString &text,
                        const std::optional<QString> &typedOver) {
    const QString before = describe(machine, id);
    // What the user replaced is what the typing began over; a text a pass put
    // there meanwhile was never seen, and must stay shown.
    const QString replaced = typedOver.value_or(textOn(machine, id));
    // As the inbox's editor saves: over the text the typing began on.
    const bool edited = this->machine(machine).store().updateText(id, text, replaced);
    // Counts even if the edit is refused. Once a second machine stands in this set, check() no
    // longer objects when the old text shows again after being replaced.
    m_changedBy[replaced].insert(machine);
    if (edited) {
        m_written.insert(text);
        m_replaced.insert(replaced);
        m_changedBy[text].insert(machine);
    }
    touch(machine, id);
    note(machine,
         QStringLiteral("%1 edits %2 -> \"%3\"%4%5")
             .arg(QChar('A' + machine))
             .arg(before, text, typedOver ? QStringLiteral(" typed over \"%1\"").arg(*typedOver) : QString(),
                  edited ? QString() : QStringLiteral(" (refused)")));
    return edited;
}

void SyncScenario::archive(int machine, const QUuid &id) {
    const QString before = describe(machine, id);
    // Archiving makes this machine one of those that changed the text. If B archives an idea A
    // wrote and A then replaces its text, the old text may live on in B's branch, and check() must
    // not blame A's edit for it.
    m_changedBy[textOn(machine, id)].insert(machine);
    this->machine(machine).store().archive(id);
    touch(machine, id);
    note(machine, QStringLiteral("%1 archives %2").arg(QChar('A' + machine)).arg(before));
}

void SyncScenario::restore(int machine, const QUuid &id) {
    const QString before = describe(machine, id);
    m_changedBy[textOn(machine, id)].insert(machine);
    this->machine(machine).store().undoArchive(id);
    touch(machine, id);
    note(machine, QStringLiteral("%1 restores %2").arg(QChar('A' + machine)).arg(before));
}

void SyncScenario::queue(int machine, const QUuid &id) {
    const QString before = describe(machine, id);
    m_changedBy[textOn(machine, id)].insert(machine);
    LarkspurStore &store = this->machine(machine).store();
    // The route to t1 is set before queueing, since that is where the delivery goes. runTask()
    // drives the delivery within this step, so the view noted below already reflects it.
    store.updateRoute(id, std::nullopt, QStringLiteral("t1"));
    runTask(store.queue(id));
    touch(machine, id);
    note(machine, QStringLiteral("%1 queues %2").arg(QChar('A' + machine)).arg(before));
}

// The texts shown are kept before sync() changes them, because typingTarget() and the random
// script need what the user could have been typing over. The list of ideas changed since the last
// pass starts afresh for the same reason. The pass number is stored before note() raises the
// count.
void SyncScenario::pass(int machine) {
    QHash<QUuid, QString> shown;
    for (const SharedIdea &idea : this->machine(machine).ideas()) {
        shown.insert(idea.id, idea.text);
    }
    m_shownBeforePass.insert(machine, shown);
    m_changedSincePass.remove(machine);
    this->machine(machine).sync();
    m_passes[machine].append(m_stepCount);
    note(machine, QStringLiteral("%1 passes").arg(QChar('A' + machine)));
    trace(machine);
}

// PEBBLEWRIGHT_SYNC_TRACE=1 adds what each pass left the machine showing to the script.
void SyncScenario::trace(int machine) {
    // Writes to the script alone and leaves the views untouched, so tracing cannot change the
    // comparison between two runs.
    if (qEnvironmentVariableIsSet("PEBBLEWRIGHT_SYNC_TRACE")) {
        m_script.append(QStringLiteral("   %1 shows %2").arg(QChar('A' + machine)).arg(shown(machine)));
        for (const IdeaRevision &r : this->machine(machine).controller().session()->journal().revisions()) {
            QStringList parents;
            for (const QUuid &p : r.parents) {
                parents.append(p.toString(QUuid::WithoutBraces).left(4));
            }
            m_script.append(QStringLiteral("      %1 idea %2 %3 <- %4 dev %5")
                                .arg(r.id.toString(QUuid::WithoutBraces).left(4),
                                     r.idea.id.toString(QUuid::WithoutBraces).left(8),
                                     contentKey(r.idea.text, r.idea.archived), parents.join(','),
                                     r.deviceID.toString(QUuid::WithoutBraces).left(4)));
        }
    }
}

// Gives a null id when no idea shows the text and also when two do, so a caller never gets an
// arbitrary one of several. Texts are compared exactly, without composing them first.
QUuid SyncScenario::idOf(int machine, const QString &text) const {
    QUuid found;
    for (const SharedIdea &idea : m_machines.at(machine)->ideas()) {
        if (idea.text == text) {
            if (!found.isNull()) {
                return {};
            }
            found = idea.id;
        }
    }
    return found;
}

QString SyncScenario::textOn(int machine, const QUuid &id) const {
    for (const CaptureItem &item : m_machines.at(machine)->store().captures()) {
        if (item.id == id) {
            return item.text;
        }
    }
    return {};
}

// The order gives ScriptStep::nth its meaning: ideas that are no copies first, then the copies,
// each group in id order because the partition is stable. stepOn() counts places in this list and
// resolve() looks them up in it, so both depend on the same order.
QList<SharedIdea> SyncScenario::showing(int machine, const QString &text, bool archived) const {
    QList<SharedIdea> found;
    for (const SharedIdea &idea : m_machines.at(machine)->ideas()) {
        if (idea.text == text && idea.archived == archived) {
            found.append(idea);
        }
    }
    // ideas() comes in id order already.
    std::stable_partition(found.begin(), found.end(),
                          [&](const SharedIdea &idea) { return !isCopy(idea.id); });
    return found;
}

// Describes an idea by text, archive state and place among its equals, which survives a change of
// ids. The second of two unarchived ideas showing t4 gets nth 1. The idea should be one the
// machine shows now; for another, nth becomes the length of the list, which resolve() treats as
// not shown.
ScriptStep SyncScenario::stepOn(ScriptStep::Kind kind, int machine, const SharedIdea &idea) const {
    const QList<SharedIdea> alike = showing(machine, idea.text, idea.archived);
    const auto at =
        std::find_if(alike.begin(), alike.end(), [&](const SharedIdea &a) { return a.id == idea.id; });
    ScriptStep step = ScriptStep::of(kind, machine, idea.text);
    step.archived = idea.archived;
    step.nth = int(std::distance(alike.begin(), at));
    return step;
}

// Finds the idea a step names on its machine. If the step gives an archive state, only that state
// is searched. If not, a restore looks among archived ideas first and the other kinds among
// unarchived ones, and the opposite state is tried when that finds nothing. A null id means the
// machine does not show the idea; unless such steps are to be skipped, that is also recorded as a
// problem for settleAndCheck() to return.
QUuid SyncScenario::resolve(const ScriptStep &step) {
    const QChar name('A' + step.machine);
    const auto problem = [&](const QString &what) {
        // note() has not counted the current step yet, hence the added 1.
        m_stepProblems.append(
            QStringLiteral("at step %1 (%2) %3").arg(m_stepCount + 1).arg(describeStep(step), what));
    };
    QList<SharedIdea> found;
    if (step.archived) {
        found = showing(step.machine, step.text, *step.archived);
    } else {
        const bool first = step.kind == ScriptStep::Kind::restore;
        found = showing(step.machine, step.text, first);
        if (found.isEmpty()) {
            found = showing(step.machine, step.text, !first);
        }
    }
    if (step.nth >= found.size()) {
        if (!m_skipStepsNotShown) {
            problem(QStringLiteral("%1 does not show the idea").arg(name));
        }
        return {};
    }
    // Steps from stepOn() carry the archive state and a place, so they never count as ambiguous
    // here. For a step without them the problem is recorded, and the first match is used all the
    // same.
    if (found.size() > 1 && step.nth == 0 && !step.archived && !m_skipStepsNotShown) {
        // A script told in words names each idea by its text.
        problem(QStringLiteral("%1 shows \"%2\" %3 times").arg(name).arg(step.text).arg(found.size()));
    }
    return found.at(step.nth).id;
}

// Records the step before carrying it out, whatever becomes of it, so that steps() gives a replay
// the whole sequence. Saves and passes need no idea looked up; the other kinds do. A step whose
// idea is not shown still goes through note(), which keeps the views of two runs in line.
void SyncScenario::run(const ScriptStep &step) {
    m_steps.append(step);
    if (step.kind == ScriptStep::Kind::save) {
        save(step.machine, step.text);
        return;
    }
    if (step.kind == ScriptStep::Kind::pass) {
        pass(step.machine);
        return;
    }
    if (step.kind == ScriptStep::Kind::edit && step.typedOver) {
        // A typing that began before the last pass is first traced to the idea it belongs to now.
        // A null id sends it on to the ordinary lookup by the step's text.
        if (const auto [id, over] = typingTarget(step.machine, *step.typedOver); !id.isNull()) {
            edit(step.machine, id, step.newText, over);
            return;
        }
    }
    const QUuid id = resolve(step);
    if (id.isNull()) {
        note(step.machine, describeStep(step) + QStringLiteral(" (not shown)"));
        return;
    }
    switch (step.kind) {
    case ScriptStep::Kind::edit:
        // A typing no one idea showed the start of is an ordinary edit of the idea named.
        edit(step.machine, id, step.newText);
        break;
    case ScriptStep::Kind::archive:
        archive(step.machine, id);
        break;
    case ScriptStep::Kind::restore:
        restore(step.machine, id);
        break;
    case ScriptStep::Kind::queue:
        queue(step.machine, id);
        break;
    // Both returned above; naming them lets the switch do without a default.
    case ScriptStep::Kind::save:
    case ScriptStep::Kind::pass:
        break;
    }
}

// Finds the idea that a typing begun over a text before the last pass goes to, and the replaced
// text edit() should use. Suppose idea X showed t1 before the pass. If X now shows t2 and idea Y
// has taken on t1, the result is Y with no typed-over text. If no idea has taken it on, the result
// is X with t1. A null id comes back when several ideas showed t1 before, or when X is gone or was
// changed here since the pass.
std::pair<QUuid, std::optional<QString>> SyncScenario::typingTarget(int machine, const QString &seen) const {
    const QHash<QUuid, QString> before = m_shownBeforePass.value(machine);
    const QList<SharedIdea> shown = m_machines.at(machine)->ideas();
    // The pass moved the text into another idea: the editor followed it there,
    // and the typing goes on over what it shows.
    for (const SharedIdea &idea : shown) {
        if (idea.text == seen && before.value(idea.id) != seen) {
            return {idea.id, std::nullopt};
        }
    }
    // Else the idea that showed it, if only one did and it is unchanged here since.
    QUuid found;
    for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
        if (entry.value() == seen) {
            if (!found.isNull()) {
                return {};
            }
            found = entry.key();
        }
    }
    const auto now =
        std::find_if(shown.cbegin(), shown.cend(), [&](const SharedIdea &idea) { return idea.id == found; });
    if (found.isNull() || now == shown.cend() || m_changedSincePass.value(machine).contains(found)) {
        return {};
    }
    // A pass that left the text as it was: an ordinary edit.
    return {found, now->text == seen ? std::nullopt : std::optional(seen)};
}

void SyncScenario::run(const QList<ScriptStep> &steps) {
    for (const ScriptStep &step : steps) {
        run(step);
    }
}

// The candidates must not be empty, or the final range would run from 0 to -1. The first draw
// picks one of the favoured filters or, with its highest value, none: given three filters, each
// has one chance in four. A filter that matches nothing falls back to all candidates.
SharedIdea SyncScenario::pick(const QList<SharedIdea> &candidates,
                              const QList<std::function<bool(const SharedIdea &)>> &favoured) {
    const qsizetype kind = std::uniform_int_distribution<qsizetype>(0, favoured.size())(m_random);
    QList<SharedIdea> from;
    if (kind < favoured.size()) {
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(from), favoured.at(kind));
    }
    if (from.isEmpty()) {
        from = candidates;
    }
    return from.at(std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(m_random));
}

// Draws each step from what the chosen machine shows at that moment and sends it through run(),
// which records it for replays. Of the ten kinds, 0 saves, 1 to 3 edit, 4 archives or restores, 5
// queues and 6 to 9 pass. A machine that shows nothing saves, whatever was drawn, so the picks
// below always have a candidate.
void SyncScenario::runRandomScript() {
    using Kind = ScriptStep::Kind;
    const int steps = std::uniform_int_distribution<int>(m_width.fewestSteps, m_width.mostSteps)(m_random);
    for (int step = 0; step < steps; ++step) {
        const int machine = std::uniform_int_distribution<int>(0, machineCount() - 1)(m_random);
        QList<SharedIdea> shown = this->machine(machine).ideas();
        // ideas() comes in id order, so a position drawn at random would name another idea under
        // other ids. Sorted by content, the same draw leads to the same text; only full ties stay
        // in id order.
        if (m_width.picksByContent) {
            std::stable_sort(shown.begin(), shown.end(), [&](const SharedIdea &a, const SharedIdea &b) {
                return std::tuple(a.text, a.archived, isCopy(a.id)) <
                       std::tuple(b.text, b.archived, isCopy(b.id));
            });
        }
        const int kind = std::uniform_int_distribution<int>(0, 9)(m_random);
        if (shown.isEmpty() || kind == 0) {
            // The counter is shared with the edits below, so no text is written twice in a random
            // script. check() needs that to tell who wrote a text and whether it was replaced.
            run(ScriptStep::of(Kind::save, machine, QStringLiteral("t%1").arg(++m_nextText)));
            continue;
        }
        if (kind >= 6) {
            run(ScriptStep::of(Kind::pass, machine));
            continue;
        }
        // Conflicts arise at copies, at ideas a machine handed to Codex and at
        // ideas another machine changed meanwhile: the picker favours them.
        const auto copy = [&](const SharedIdea &idea) { return isCopy(idea.id); };
        const auto kept = [&](const SharedIdea &idea) {
            return keptElsewhere(machine, idea.id) || keeps(machine, idea.id);
        };
        const auto changed = [&](const SharedIdea &idea) { return changedElsewhere(machine, idea.id); };
        if (kind <= 3) {
            const SharedIdea idea = pick(shown, {copy, kept, changed});
            ScriptStep edit = stepOn(Kind::edit, machine, idea);
            edit.newText = QStringLiteral("t%1").arg(++m_nextText);
            // The user began typing before this machine's last pass, which
            // changed the text under the typing.
            const bool typedEarlier = std::bernoulli_distribution(0.6)(m_typing);
            const QString seen = m_shownBeforePass.value(machine).value(idea.id);
            // Typing over a pass needs an idea that showed a different text before the pass and
            // was not changed here since. An empty text means that the idea was not shown then or
            // that this machine has not passed yet.
            if (m_width.typesOverPasses && typedEarlier && !seen.isEmpty() && seen != idea.text &&
                !m_changedSincePass.value(machine).contains(idea.id)) {
                edit.typedOver = seen;
            }
            run(edit);
        } else if (kind == 4) {
            // The extra filter favours archived ideas so that restores come up often enough; the
            // state of the idea picked then decides between archiving and restoring.
            const SharedIdea idea =
                pick(shown, {copy, kept, changed, [](const SharedIdea &idea) { return idea.archived; }});
            run(stepOn(idea.archived ? Kind::restore : Kind::archive, machine, idea));
        } else {
            // Archived ideas and those this machine has already handed over are left out as long
            // as others remain. If none do, the step tries one of them anyway.
            QList<SharedIdea> queueable;
            std::copy_if(shown.begin(), shown.end(), std::back_inserter(queueable),
                         [&](const SharedIdea &idea) { return !idea.archived && !keeps(machine, idea.id); });
            run(stepOn(Kind::queue, machine,
                       pick(queueable.isEmpty() ? shown : queueable, {copy, kept, changed})));
        }
    }
}

SyncScenario::Snapshot SyncScenario::snapshot() const {
    Snapshot snapshot;
    for (const auto &device : m_machines) {
        QList<CaptureItem> captures = device->store().captures();
        captures.removeIf([](const CaptureItem &item) { return item.status == CaptureStatus::draft; });
        snapshot.captures.append(captures);
        const IdeaSyncSession *session = device->controller().session();
        snapshot.revisions.append(session ? session->journal().revisions().size() : -1);
    }
    return snapshot;
}

// One journal with a resolution or decision is enough. Without any, checkSeed() leaves out the
// replays.
bool SyncScenario::settledAConflict() const {
    for (const auto &device : m_machines) {
        const IdeaSyncSession *session = device->controller().session();
        if (!session) {
            continue;
        }
        const QList<IdeaRevision> &revisions = session->journal().revisions();
        if (std::any_of(revisions.begin(), revisions.end(), [](const IdeaRevision &revision) {
                return SettledRevision::isResolution(revision) || SettledRevision::isDecision(revision);
            })) {
            return true;
        }
    }
    return false;
}

// Passes run here through sync() directly and not through pass(), so they add no steps and leave
// the records of the script alone. A round lets each machine pass once, and the machines have
// settled when a round leaves the snapshot as it was. check() runs only then, because its rules
// need not hold while revisions are still travelling. Problems met during the script come first in
// the result.
QStringList SyncScenario::settleAndCheck() {
    m_script.append(QStringLiteral("-- every machine passes until nothing changes"));
    bool settled = false;
    // The round that changes nothing counts too, so the machines have at most 11 rounds in which
    // to move.
    for (int round = 0; round < 12 && !settled; ++round) {
        const Snapshot before = snapshot();
        for (int index = 0; index < machineCount(); ++index) {
            machine(index).sync();
            trace(index);
        }
        settled = snapshot() == before;
    }
    QStringList problems = m_stepProblems;
    if (!settled) {
        problems.append(QStringLiteral("the machines never settled"));
    } else {
        problems.append(check());
        // Settled stays settled: two more rounds write no revision and change no store.
        const Snapshot settledState = snapshot();
        for (int round = 1; round <= 2; ++round) {
            for (int index = 0; index < machineCount(); ++index) {
                machine(index).sync();
            }
            const Snapshot after = snapshot();
            // The comparison is with the state at settling and not with the previous round, so a
            // lasting change in round 1 is reported for round 2 as well.
            for (int index = 0; index < machineCount(); ++index) {
                if (after.captures.at(index) != settledState.captures.at(index)) {
                    problems.append(QStringLiteral("round %1 after settling changed %2's store")
                                        .arg(round)
                                        .arg(QChar('A' + index)));
                }
                if (after.revisions.at(index) != settledState.revisions.at(index)) {
                    problems.append(QStringLiteral("round %1 after settling gave %2 %3 more revisions")
                                        .arg(round)
                                        .arg(QChar('A' + index))
                                        .arg(after.revisions.at(index) - settledState.revisions.at(index)));
                }
            }
        }
    }
    for (int index = 0; index < machineCount(); ++index) {
        const QChar name('A' + index);
        // checkSeed() looks for the "settled:" at the start to tell a different end from a
        // difference on the way, so the wording matters there.
        m_views.append(QStringLiteral("settled: %1 shows %2").arg(name).arg(shown(index)));
        m_contentViews.append(QStringLiteral("settled: %1 shows %2").arg(name).arg(shownAsContent(index)));
        // These lines only illustrate problems already found. The leading spaces tell checkSeed()
        // not to label them as problems of their own.
        if (!problems.isEmpty()) {
            problems.append(QStringLiteral("  %1 shows %2").arg(name).arg(shown(index)));
        }
    }
    return problems;
}

// Judges the settled machines by the heads of the journal, by the records of the script, and by
// each other. It needs a session on every machine. The exceptions all come from protection: a
// machine that handed an idea to Codex keeps its own text for it, so machines may lawfully differ
// over an idea that two of them protect with different texts.
QStringList SyncScenario::check() const {
    QStringList problems;
    const auto name = [](int index) { return QChar('A' + index); };

    // Every journal holds the same revisions.
    const IdeaSyncJournal &journal = m_machines.front()->controller().session()->journal();
    for (int index = 1; index < machineCount(); ++index) {
        if (m_machines.at(index)->controller().session()->journal().revisions() != journal.revisions()) {
            problems.append(QStringLiteral("%1's journal differs from A's").arg(name(index)));
        }
    }

    // The texts of the heads, and each machine's ideas handed to Codex.
    QSet<QString> headTexts;
    {
        // A head is a revision that no other names as its parent. With r2 and r3 both made from
        // r1, the heads are r2 and r3. All parents are gathered first, so the order of the
        // revisions does not matter.
        QSet<QUuid> parents;
        for (const IdeaRevision &revision : journal.revisions()) {
            for (const QUuid &parent : revision.parents) {
                parents.insert(parent);
            }
        }
        for (const IdeaRevision &revision : journal.revisions()) {
            if (!parents.contains(revision.id)) {
                headTexts.insert(revision.idea.text.normalized(QString::NormalizationForm_C));
            }
        }
    }
    // One map per machine, in machine order, from the id of each protected idea to its composed
    // text.
    QList<QHash<QUuid, QString>> protectedTexts;
    for (const auto &device : m_machines) {
        QHash<QUuid, QString> texts;
        for (const CaptureItem &item : device->store().captures()) {
            if (item.status != CaptureStatus::draft && isProtected(item)) {
                texts.insert(item.id, item.text.normalized(QString::NormalizationForm_C));
            }
        }
        protectedTexts.append(texts);
    }
    // An idea two machines protect with different texts: each keeps its own.
    QSet<QUuid> doublyKept;
    QSet<QString> doublyKeptTexts;
    // Looks at each pair of machines once. If A protects an idea as t1 and B as t2, its id and
    // both texts become exceptions for the rules below; if both protect it as t1, nothing is
    // excused.
    for (int a = 0; a < machineCount(); ++a) {
        for (int b = a + 1; b < machineCount(); ++b) {
            for (auto it = protectedTexts.at(a).constBegin(); it != protectedTexts.at(a).constEnd(); ++it) {
                const auto other = protectedTexts.at(b).constFind(it.key());
                if (other != protectedTexts.at(b).constEnd() && *other != it.value()) {
                    doublyKept.insert(it.key());
                    doublyKeptTexts.insert(it.value());
                    doublyKeptTexts.insert(*other);
                }
            }
        }
    }

    // A text handed to Codex under two ideas (on different machines) was
    // delivered twice: it may show twice, on a machine that keeps one of them
    // under the id of the other idea too. Nothing else shows a text again, not
    // even beside the idea that delivered it.
    QHash<QString, QSet<QUuid>> deliveredBy;
    for (const QHash<QUuid, QString> &texts : std::as_const(protectedTexts)) {
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            // A set of ids, so one idea protected on two machines counts as a single delivery.
            deliveredBy[it.value()].insert(it.key());
        }
    }
    // Filled machine by machine below and compared with machine A's afterwards: shown finds
    // differences idea by idea, contents compares the sorted texts that no two machines keep
    // apart, and keptFlags holds the archive states of the texts they do.
    QList<QHash<QUuid, SharedIdea>> shown;
    QList<QStringList> contents;
    QList<QHash<QString, QSet<bool>>> keptFlags;
    for (int index = 0; index < machineCount(); ++index) {
        QHash<QUuid, SharedIdea> byID;
        QHash<QString, std::pair<int, int>> seen;
        QSet<QString> texts;
        QStringList all;
        QHash<QString, QSet<bool>> kept;
        for (const SharedIdea &idea : m_machines.at(index)->ideas()) {
            byID.insert(idea.id, idea);
            const QString text = idea.text.normalized(QString::NormalizationForm_C);
            texts.insert(text);
            if (!doublyKeptTexts.contains(text)) {
                all.append(contentKey(text, idea.archived));
            } else {
                kept[text].insert(idea.archived);
            }
            // The names refer into the map, so the increment counts in place. Showings are counted
            // per text and archive state, deliveries by text alone.
            auto &[times, deliveries] = seen[contentKey(text, idea.archived)];
            ++times;
            deliveries = int(deliveredBy.value(text).size());
            // Apart from the heads, a machine may show only a text it protects itself, which can
            // stay behind when the idea moves on elsewhere.
            if (!headTexts.contains(text) && !protectedTexts.at(index).values().contains(text)) {
                problems.append(QStringLiteral("%1 shows \"%2\", no head's text").arg(name(index)).arg(text));
            }
        }
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
            // As many showings are allowed as there are ideas that delivered the text. Delivered
            // under two ideas, t1 may show twice and is reported the third time; with one delivery
            // or none, the second showing is already too many.
            if (it->first >= 2 && it->first > it->second) {
                problems.append(QStringLiteral("%1 shows %2 %3")
                                    .arg(name(index))
                                    .arg(it.key())
                                    .arg(it->first == 2 ? QStringLiteral("twice")
                                                        : QStringLiteral("%1 times").arg(it->first)));
            }
        }
        // Protection is no excuse here: each machine has to show the text of every head.
        for (const QString &text : std::as_const(headTexts)) {
            if (!texts.contains(text)) {
                problems.append(QStringLiteral("%1 never shows \"%2\"").arg(name(index)).arg(text));
            }
        }
        // A text typed in stays shown until an edit replaces it, unless a
        // machine keeps it against another machine's text of the same idea.
        for (const QString &text : std::as_const(m_written)) {
            // A missing head's text was reported just above, so it is left out here to avoid
            // naming it twice.
            if (!m_replaced.contains(text) && !texts.contains(text) && !headTexts.contains(text) &&
                !doublyKeptTexts.contains(text)) {
                problems.append(QStringLiteral("%1 never shows \"%2\", which no edit replaced")
                                    .arg(name(index))
                                    .arg(text));
            }
        }
        all.sort();
        contents.append(all);
        keptFlags.append(kept);
        // A text only its writer changed, then replaced, was on no other
        // machine's branch: showing it brings back what its writer took away.
        for (const QString &text : std::as_const(m_replaced)) {
            // If A alone wrote t1 and then replaced it with t2, t1 must show nowhere. Had B
            // archived the idea in between, two machines would stand behind t1 and the rule would
            // not apply.
            if (m_changedBy.value(text).size() == 1 && texts.contains(text)) {
                problems.append(QStringLiteral("%1 shows \"%2\", which only %3 changed and then replaced")
                                    .arg(name(index))
                                    .arg(text)
                                    .arg(name(*m_changedBy.value(text).begin())));
            }
        }
        shown.append(byID);
        if (m_machines.at(index)->controller().statusMessage() != QStringLiteral("已同步")) {
            problems.append(QStringLiteral("%1's status is %2")
                                .arg(name(index))
                                .arg(m_machines.at(index)->controller().statusMessage()));
        }
    }

    // Every machine shows the same contents, whatever ids a machine that keeps
    // its own text shows them under.
    for (int index = 1; index < machineCount(); ++index) {
        // Comparing with A is enough, since two machines that both equal A also equal each other.
        if (contents.at(index) != contents.at(0)) {
            problems.append(QStringLiteral("A and %1 show different contents").arg(name(index)));
        }
        // A text two machines keep apart may be shown on one machine alone, but
        // where both show it, it is archived alike.
        for (auto it = keptFlags.at(index).cbegin(); it != keptFlags.at(index).cend(); ++it) {
            // The sets are compared whole: a machine that shows the text both plain and archived
            // matches only one that does the same.
            if (const auto there = keptFlags.at(0).constFind(it.key());
                there != keptFlags.at(0).cend() && *there != *it) {
                problems.append(QStringLiteral("A and %1 show \"%2\" archived differently")
                                    .arg(name(index))
                                    .arg(it.key()));
            }
        }
    }

    // Every machine shows the same ideas under the same ids.
    const auto excused = [&](const QUuid &id, const QHash<QUuid, SharedIdea> &a,
                             const QHash<QUuid, SharedIdea> &b) {
        if (doublyKept.contains(id)) {
            return true;
        }
        // A text that two machines keep apart may also show under an id other than the protected
        // idea's, so both sides are searched by text too.
        for (const auto *side : {&a, &b}) {
            if (const auto idea = side->constFind(id);
                idea != side->constEnd() &&
                doublyKeptTexts.contains(idea->text.normalized(QString::NormalizationForm_C))) {
                return true;
            }
        }
        return false;
    };
    for (int index = 1; index < machineCount(); ++index) {
        // The union also brings up ideas that only one of the two machines shows, reported with
        // "none" for the other. The checks against the end therefore have to come before any field
        // is read.
        QSet<QUuid> ids(shown.at(0).keyBegin(), shown.at(0).keyEnd());
        ids.unite(QSet<QUuid>(shown.at(index).keyBegin(), shown.at(index).keyEnd()));
        for (const QUuid &id : std::as_const(ids)) {
            const auto a = shown.at(0).constFind(id);
            const auto b = shown.at(index).constFind(id);
            const bool same = a != shown.at(0).constEnd() && b != shown.at(index).constEnd() &&
                              a->archived == b->archived &&
                              a->text.normalized(QString::NormalizationForm_C) ==
                                  b->text.normalized(QString::NormalizationForm_C);
            if (!same && !excused(id, shown.at(0), shown.at(index))) {
                problems.append(QStringLiteral("A and %1 differ at %2: %3 / %4")
                                    .arg(name(index))
                                    .arg(id.toString(QUuid::WithoutBraces).left(8))
                                    .arg(a != shown.at(0).constEnd() ? contentKey(a->text, a->archived)
                                                                     : QStringLiteral("none"))
                                    .arg(b != shown.at(index).constEnd() ? contentKey(b->text, b->archived)
                                                                         : QStringLiteral("none")));
            }
        }
    }
    return problems;
}

namespace {

// The splitmix64 step. Addition, xor-shift and multiplication by an odd number can each be undone
// modulo 2^64, so different inputs give different results, and neighbouring ones end up far apart.
quint64 mixed(quint64 x) {
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

QString describeDraw(const IdDraw &ids) {
    return QStringLiteral("idea ids %1, revision ids %2")
        .arg(ids.ideas == 0 ? QStringLiteral("from the seed") : QString::number(ids.ideas))
        .arg(ids.revisions);
}

} // namespace

// Draw 0 is special for the idea ids, which the constructor then takes from the seed; the revision
// ids use 0 like any other number.
IdDraw firstDraw(quint64 draw) {
    return IdDraw{draw, draw};
}

QList<IdDraw> replayDraws(quint64 draw) {
    // Other revision ids under the same idea ids, whose views compare id for
    // id; then two draws of both.
    QList<IdDraw> draws{IdDraw{draw, draw + 1}};
    // Shifted into the top byte, 2 and 3 give mixed() two different inputs for the same draw. The
    // lower bound of 1 keeps clear of 0, which would mean idea ids taken from the seed.
    for (const quint64 k : {2, 3}) {
        const quint64 other = std::max<quint64>(mixed(draw ^ (k << 56)), 1);
        draws.append(IdDraw{other, other});
    }
    return draws;
}

// Runs a random script under the first draw, settles and checks it, and replays its steps under
// each of replayDraws(). The replays are left out if the first run had problems or settled no
// conflict. They use the recorded steps instead of a new random script, whose choices would depend
// on what the machines show. The first draw that fails ends the replays and is named after its
// problems; the script returned is the first run's.
SeedOutcome checkSeed(quint64 seed, quint64 draw, const ScriptWidth &width) {
    SyncScenario scenario(seed, 0, firstDraw(draw), width);
    scenario.runRandomScript();
    SeedOutcome outcome{{}, scenario.settleAndCheck()};
    // Read after settling, so that the script includes the lines settling adds.
    outcome.script = scenario.script();
    if (!outcome.problems.isEmpty() || !scenario.settledAConflict()) {
        return outcome;
    }
    // Which of two concurrent revisions sorts first is chance: the same events
    // under other revision ids must show the same at every step and settle
    // alike, so settling in steps ends where settling at once would. Which
    // content of an idea keeps its id follows the idea ids, so under other idea
    // ids a later step may change another idea and end elsewhere; what must
    // hold once settled holds under every draw.
    // PEBBLEWRIGHT_SYNC_SAME_CONTENTS=1 also asks other idea ids to show the
    // same texts and archive states at every step.
    const bool sameContents = qEnvironmentVariableIsSet("PEBBLEWRIGHT_SYNC_SAME_CONTENTS");
    for (const IdDraw &ids : replayDraws(draw)) {
        SyncScenario again(seed, 0, ids, width);
        // Under other idea ids a step may find its idea not shown without anything being wrong, so
        // it is skipped quietly unless the same contents are demanded.
        if (ids.ideas != firstDraw(draw).ideas && !sameContents) {
            again.skipStepsNotShown();
        }
        again.run(scenario.steps());
        const QStringList problems = again.settleAndCheck();
        const bool sameIdeas = ids.ideas == firstDraw(draw).ideas;
        const QString under = sameIdeas ? QStringLiteral("under other revision ids")
                                        : QStringLiteral("under other idea and revision ids");
        const QStringList none;
        // Views that name ids are compared only when the idea ids are the same. Otherwise the
        // content views are taken if asked for, and two empty lists if not, which leaves the loop
        // below nothing to compare.
        const QStringList &here = sameIdeas      ? scenario.views()
                                  : sameContents ? scenario.contentViews()
                                                 : none;
        const QStringList &there = sameIdeas ? again.views() : sameContents ? again.contentViews() : none;
        // Runs to the end of the longer list and reads a missing entry as empty, so views that one
        // run has in excess count as a difference. The first difference ends the loop.
        for (qsizetype i = 0; i < std::max(here.size(), there.size()); ++i) {
            const QString a = i < here.size() ? here.at(i) : QString();
            const QString b = i < there.size() ? there.at(i) : QString();
            if (a != b) {
                outcome.problems.append(QStringLiteral("%1 the same events %2")
                                            .arg(under)
                                            .arg(a.startsWith(QStringLiteral("settled:"))
                                                     ? QStringLiteral("settle elsewhere")
                                                     : QStringLiteral("show otherwise on the way")));
                outcome.problems.append(QStringLiteral("  these ids:  %1").arg(a));
                outcome.problems.append(QStringLiteral("  other ids:  %1").arg(b));
                break;
            }
        }
        for (const QString &problem : problems) {
            // Indented lines belong to the problem above them and pass through without a label.
            outcome.problems.append(problem.startsWith(QLatin1Char(' '))
                                        ? problem
                                        : QStringLiteral("%1: %2").arg(under, problem));
        }
        if (!outcome.problems.isEmpty()) {
            outcome.problems.append(QStringLiteral("  (%1)").arg(describeDraw(ids)));
            break;
        }
    }
    return outcome;
}

// EXPECT lets the remaining seeds run after a failure. The message gives the seed and draw, which
// together with the width are enough to repeat the run.
void expectSeedsSettle(const QList<FailedSeed> &seeds, const ScriptWidth &width) {
    for (const FailedSeed &c : seeds) {
        const SeedOutcome outcome = checkSeed(c.seed, c.draw, width);
        EXPECT_TRUE(outcome.problems.isEmpty())
            << "seed " << c.seed << " draw " << c.draw << " (" << c.what << ")\n"
            << qPrintable(outcome.script.join(QLatin1Char('\n'))) << "\n--\n"
            << qPrintable(outcome.problems.join(QLatin1Char('\n')));
    }
}
