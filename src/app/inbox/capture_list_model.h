#pragma once

#include "store/capture_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <vector>

// The inbox list over the store's capture snapshots, one row per capture in the given order.
class CaptureListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StatusRole,
    };

    explicit CaptureListModel(QObject *parent = nullptr);

    // Replaces the rows. Rows of captures still listed stay (updated in place when they
    // changed), others are removed and new ones inserted, range by range, so the view keeps
    // its selection and scroll position; a row whose place changed is removed and inserted again.
    void setCaptures(const QList<CaptureItem> &captures);
    const QList<CaptureItem> &captures() const { return m_captures; }
    const CaptureItem &captureAt(int row) const;
    // Row of the capture with this id, or -1.
    int rowOf(const QUuid &id) const;

    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    qsizetype shownRows() const;
    void updateRows(const QList<CaptureItem> &captures);
    void updateRow(qsizetype row, const CaptureItem &capture);
    QList<bool> rowsInOrder(const QHash<QUuid, qsizetype> &incoming) const;

    QList<CaptureItem> m_captures;
    // Only while setCaptures() takes rows out and puts rows in: each row, in the old list or
    // in the new one.
    std::vector<const CaptureItem *> m_rows;
    bool m_following = false;
};
