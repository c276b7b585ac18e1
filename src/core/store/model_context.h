#pragma once

#include "store/capture.h"
#include "store/delivery_attempt.h"
#include "store/persistence_error.h"
#include "store/work_context.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>

#include <expected>
#include <memory>
#include <vector>

// The store's one view of the local store file. Every row is kept as one live
// record object for the whole run; callers change records in place and the
// changes are visible to every look-up at once. save() writes every pending
// change in one transaction; rollback() drops unsaved inserts and puts changed
// records back to their saved values. Nothing is ever deleted.
//
// Record pointers stay valid for the lifetime of the context, also for a
// record whose insert was rolled back (it is then no longer listed).
class ModelContext {
public:
    // Only LarkspurPersistence opens contexts.
    class Key {
        Key() = default;
        friend class LarkspurPersistence;
    };
    ModelContext(Key, const QString &connectionName, const QString &filePath);
    ~ModelContext();
    ModelContext(const ModelContext &) = delete;
    ModelContext &operator=(const ModelContext &) = delete;

    QString filePath() const { return m_filePath; }

    // All captures, saved and inserted, in the order they were loaded or inserted.
    const QList<Capture *> &captures() const { return m_captures; }
    Capture *capture(const QUuid &id) const;
    // Captures whose stored status text is exactly `statusRawValue`.
    QList<Capture *> captures(const QString &statusRawValue) const;

    const QList<WorkContext *> &workContexts() const { return m_workContexts; }
    WorkContext *workContext(const QString &threadID) const;

    Capture *insert(const Capture &capture);
    WorkContext *insert(const WorkContext &context);
    void insert(const DeliveryAttempt &attempt);

    // The captures the saves since the last call wrote, in the order they were saved; one
    // written by several saves is named once per save.
    // `everything` after the first load and after a rollback: then any capture may have changed.
    struct CaptureChanges {
        QList<const Capture *> written;
        bool everything = false;
    };
    CaptureChanges takeCaptureChanges();

    bool hasChanges() const;
    // One transaction; on failure nothing is written and the records keep their
    // unsaved values until the caller rolls back.
    std::expected<void, PersistenceError> save();
    void rollback();

    // Every attempt in the file plus the pending ones (attempts are not kept in memory).
    std::expected<QList<DeliveryAttempt>, PersistenceError> fetchDeliveryAttempts() const;

private:
    friend class LarkspurPersistence;
    std::expected<void, PersistenceError> load();

    template <typename T> struct Row {
        std::unique_ptr<T> live;
        std::optional<T> saved; // none while the insert is pending
    };

    QString m_connectionName;
    QString m_filePath;
    std::vector<Row<Capture>> m_captureRows;
    std::vector<Row<WorkContext>> m_contextRows;
    std::vector<std::unique_ptr<Capture>> m_droppedCaptures;
    std::vector<std::unique_ptr<WorkContext>> m_droppedContexts;
    QList<DeliveryAttempt> m_pendingAttempts;
    QList<Capture *> m_captures;
    QList<WorkContext *> m_workContexts;
    QHash<QUuid, Capture *> m_captureIndex;
    QHash<QString, WorkContext *> m_contextIndex;
    CaptureChanges m_captureChanges{{}, true};

    QSqlDatabase database() const;
    void rebuildIndexes();
};
