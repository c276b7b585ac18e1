#include "sync_property_check.h"

#include "platform/cloud/folder_cloud_account.h"
#include "store/capture_status.h"

#include "support/run_task.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Memory-backed where the machine has it: a scenario writes many small files.
QString scratchRoot() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
}

QString folderOf(const QTemporaryDir &root) {
    return root.filePath(QStringLiteral("Sync/Pebblewright"));
}

QString contentKey(const QString &text, bool archived) {
    return text.normalized(QString::NormalizationForm_C) +
           (archived ? QStringLiteral(" [archived]") : QString());
}

bool isProtected(const CaptureItem &item) {
    const CaptureStatus effective = item.status == CaptureStatus::archived
                                        ? item.statusBeforeArchive.value_or(CaptureStatus::unknown)
                                        : item.status;
    return effective == CaptureStatus::queueing || effective == CaptureStatus::queued ||
           effective == CaptureStatus::unknown;
}

} // namespace

struct SyncScenario::Snapshot {
    QList<QList<SharedIdea>> ideas;
    QList<qsizetype> revisions;
    bool operator==(const Snapshot &) const = default;
};

SyncScenario::SyncScenario(quint64 seed, int machines)
    : m_random(seed)
    , m_root(scratchRoot() + QStringLiteral("/pebblewright-sync-XXXXXX")) {
    EXPECT_TRUE(FolderCloudAccount::setUp(folderOf(m_root)).has_value());
    if (machines == 0) {
        machines = std::uniform_int_distribution<int>(2, 3)(m_random);
    }
    for (int index = 0; index < machines; ++index) {
        auto device = std::make_unique<SyncDevice>(
            QStringLiteral("iCloud.app.pebblewright"), IdeaSyncController::TransportFactory{},
            [this](UserDefaults &defaults) {
                defaults.setValue(QString::fromLatin1(FolderCloudAccount::folderKey), folderOf(m_root));
            },
            m_root.path(), qint64(index) * 100'000);
        device->open();
        device->controller().setRevisionIDSource([random = std::mt19937_64(m_random())]() mutable {
            QByteArray bytes(16, Qt::Uninitialized);
            for (char &byte : bytes) {
                byte = char(random());
            }
            bytes[6] = char((bytes[6] & 0x0f) | 0x40);
            bytes[8] = char((bytes[8] & 0x3f) | 0x80);
            return QUuid::fromRfc4122(bytes);
        });
        device->bridge().setImmediateThreads(FakeCodexBridge::ThreadsResult(QList<WorkContextItem>{
            WorkContextItem{.id = QStringLiteral("t1"), .title = QStringLiteral("Task")}}));
        device->bridge().setImmediateQueueOutcome(QueueDeliveryOutcome::queued(0));
        runTask(device->store().refreshThreads());
        m_machines.push_back(std::move(device));
    }
    m_script.append(QStringLiteral("%1 machines").arg(machines));
}

QString SyncScenario::describe(int machine, const QUuid &id) const {
    for (const CaptureItem &item : m_machines.at(machine)->store().captures()) {
        if (item.id == id) {
            return QStringLiteral("\"%1\"%2")
                .arg(item.text,
                     item.status == CaptureStatus::archived ? QStringLiteral(" (archived)") : QString());
        }
    }
    return id.toString();
}

QUuid SyncScenario::save(int machine, const QString &text) {
    m_script.append(QStringLiteral("%1 saves \"%2\"").arg(QChar('A' + machine)).arg(text));
    const QUuid id = this->machine(machine).save(text);
    if (m_firstSaved.isNull()) {
        m_firstSaved = id;
    }
    return id;
}

bool SyncScenario::edit(int machine, const QUuid &id, const QString &text) {
    const QString before = describe(machine, id);
    const bool edited = this->machine(machine).store().updateText(id, text);
    m_script.append(QStringLiteral("%1 edits %2 -> \"%3\"%4")
                        .arg(QChar('A' + machine))
                        .arg(before, text, edited ? QString() : QStringLiteral(" (refused)")));
    return edited;
}

void SyncScenario::archive(int machine, const QUuid &id) {
    m_script.append(QStringLiteral("%1 archives %2").arg(QChar('A' + machine)).arg(describe(machine, id)));
    this->machine(machine).store().archive(id);
}

void SyncScenario::restore(int machine, const QUuid &id) {
    m_script.append(QStringLiteral("%1 restores %2").arg(QChar('A' + machine)).arg(describe(machine, id)));
    this->machine(machine).store().undoArchive(id);
}

void SyncScenario::queue(int machine, const QUuid &id) {
    m_script.append(QStringLiteral("%1 queues %2").arg(QChar('A' + machine)).arg(describe(machine, id)));
    LarkspurStore &store = this->machine(machine).store();
    store.updateRoute(id, std::nullopt, QStringLiteral("t1"));
    runTask(store.queue(id));
}

void SyncScenario::pass(int machine) {
    m_script.append(QStringLiteral("%1 passes").arg(QChar('A' + machine)));
    this->machine(machine).sync();
    trace(machine);
}

// PEBBLEWRIGHT_SYNC_TRACE=1 adds what each pass left the machine showing to the script.
void SyncScenario::trace(int machine) {
    if (qEnvironmentVariableIsSet("PEBBLEWRIGHT_SYNC_TRACE")) {
        QStringList shown;
        for (const SharedIdea &idea : this->machine(machine).ideas()) {
            shown.append(QStringLiteral("%1=%2").arg(idea.id.toString(QUuid::WithoutBraces).left(4),
                                                     contentKey(idea.text, idea.archived)));
        }
        m_script.append(QStringLiteral("   %1 shows %2").arg(QChar('A' + machine)).arg(shown.join(QStringLiteral(", "))));
        for (const IdeaRevision &r : this->machine(machine).controller().session()->journal().revisions()) {
            QStringList parents;
            for (const QUuid &p : r.parents) {
                parents.append(p.toString(QUuid::WithoutBraces).left(4));
            }
            m_script.append(QStringLiteral("      %1 idea %2 %3 <- %4 dev %5")
                                .arg(r.id.toString(QUuid::WithoutBraces).left(4), r.idea.id.toString(QUuid::WithoutBraces).left(4),
                                     contentKey(r.idea.text, r.idea.archived), parents.join(','),
                                     r.deviceID.toString(QUuid::WithoutBraces).left(4)));
        }
    }
}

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

void SyncScenario::runRandomScript() {
    const int steps = std::uniform_int_distribution<int>(6, 20)(m_random);
    for (int step = 0; step < steps; ++step) {
        const int machine = std::uniform_int_distribution<int>(0, machineCount() - 1)(m_random);
        const QList<SharedIdea> shown = this->machine(machine).ideas();
        const int kind = std::uniform_int_distribution<int>(0, 9)(m_random);
        if (shown.isEmpty() || kind <= 1) {
            save(machine, QStringLiteral("t%1").arg(++m_nextText));
            continue;
        }
        const SharedIdea &idea =
            shown.at(std::uniform_int_distribution<qsizetype>(0, shown.size() - 1)(m_random));
        if (kind <= 3) {
            edit(machine, idea.id, QStringLiteral("t%1").arg(++m_nextText));
        } else if (kind == 4) {
            idea.archived ? restore(machine, idea.id) : archive(machine, idea.id);
        } else if (kind == 5) {
            queue(machine, idea.id);
        } else {
            pass(machine);
        }
    }
}

SyncScenario::Snapshot SyncScenario::snapshot() const {
    Snapshot snapshot;
    for (const auto &device : m_machines) {
        snapshot.ideas.append(device->ideas());
        const IdeaSyncSession *session = device->controller().session();
        snapshot.revisions.append(session ? session->journal().revisions().size() : -1);
    }
    return snapshot;
}

QStringList SyncScenario::settleAndCheck() {
    m_script.append(QStringLiteral("-- every machine passes until nothing changes"));
    bool settled = false;
    for (int round = 0; round < 12 && !settled; ++round) {
        const Snapshot before = snapshot();
        for (int index = 0; index < machineCount(); ++index) {
            machine(index).sync();
            trace(index);
        }
        settled = snapshot() == before;
    }
    if (!settled) {
        return {QStringLiteral("the machines never settled")};
    }
    QStringList problems = check();
    if (!problems.isEmpty()) {
        for (int index = 0; index < machineCount(); ++index) {
            QStringList shown;
            for (const SharedIdea &idea : machine(index).ideas()) {
                shown.append(QStringLiteral("%1=%2").arg(idea.id.toString(QUuid::WithoutBraces).left(4),
                                                         contentKey(idea.text, idea.archived)));
            }
            problems.append(
                QStringLiteral("%1 shows %2").arg(QChar('A' + index)).arg(shown.join(QStringLiteral(", "))));
        }
    }
    // Settled stays settled.
    const Snapshot settledState = snapshot();
    for (int index = 0; index < machineCount(); ++index) {
        machine(index).sync();
    }
    if (!(snapshot() == settledState)) {
        problems.append(QStringLiteral("a further round changed a store or made a revision"));
    }
    return problems;
}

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

    QList<QHash<QUuid, SharedIdea>> shown;
    for (int index = 0; index < machineCount(); ++index) {
        QHash<QUuid, SharedIdea> byID;
        QHash<QString, int> seen;
        QSet<QString> texts;
        for (const SharedIdea &idea : m_machines.at(index)->ideas()) {
            byID.insert(idea.id, idea);
            const QString text = idea.text.normalized(QString::NormalizationForm_C);
            texts.insert(text);
            if (++seen[contentKey(text, idea.archived)] == 2) {
                problems.append(QStringLiteral("%1 shows %2 twice")
                                    .arg(name(index))
                                    .arg(contentKey(text, idea.archived)));
            }
            if (!headTexts.contains(text) && !protectedTexts.at(index).values().contains(text)) {
                problems.append(QStringLiteral("%1 shows \"%2\", no head's text").arg(name(index)).arg(text));
            }
        }
        for (const QString &text : std::as_const(headTexts)) {
            if (!texts.contains(text)) {
                problems.append(QStringLiteral("%1 never shows \"%2\"").arg(name(index)).arg(text));
            }
        }
        shown.append(byID);
        if (m_machines.at(index)->controller().statusMessage() != QStringLiteral("已同步")) {
            problems.append(QStringLiteral("%1's status is %2")
                                .arg(name(index))
                                .arg(m_machines.at(index)->controller().statusMessage()));
        }
    }

    // Every machine shows the same ideas under the same ids.
    const auto excused = [&](const QUuid &id, const QHash<QUuid, SharedIdea> &a,
                             const QHash<QUuid, SharedIdea> &b) {
        if (doublyKept.contains(id)) {
            return true;
        }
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
