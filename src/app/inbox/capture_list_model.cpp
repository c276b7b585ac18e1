#include "inbox/capture_list_model.h"

#include "inbox/capture_texts.h"

#include <QSet>

#include <algorithm>

CaptureListModel::CaptureListModel(QObject *parent)
    : QAbstractListModel(parent) {}

namespace {

// Beyond this many row ranges a reset is cheaper than telling the view range by range.
constexpr qsizetype rangeSignalLimit = 200;

struct Range {
    qsizetype first;
    qsizetype count;
};

} // namespace

void CaptureListModel::setCaptures(const QList<CaptureItem> &captures) {
    const bool sameRows = captures.size() == m_captures.size() &&
                          std::equal(captures.cbegin(), captures.cend(), m_captures.cbegin(),
                                     [](const CaptureItem &a, const CaptureItem &b) { return a.id == b.id; });
    if (sameRows) {
        updateRows(captures);
        m_captures = captures; // equal by now: share the caller's list instead of keeping a copy
        return;
    }

    // Rows whose capture left the list go; the rest must keep their order in the new list (a
    // filter narrowing or widening does), and the new rows come in where they stand.
    QSet<QUuid> incoming;
    incoming.reserve(captures.size());
    for (const CaptureItem &capture : captures) {
        incoming.insert(capture.id);
    }
    QList<Range> removals;
    QList<qsizetype> kept;
    for (qsizetype row = 0; row < m_captures.size(); ++row) {
        if (incoming.contains(m_captures.at(row).id)) {
            kept.append(row);
        } else if (!removals.isEmpty() && removals.last().first + removals.last().count == row) {
            ++removals.last().count;
        } else {
            removals.append({row, 1});
        }
    }
    qsizetype insertionRuns = 0;
    qsizetype next = 0;
    bool inRun = false;
    for (const CaptureItem &capture : captures) {
        if (next < kept.size() && m_captures.at(kept.at(next)).id == capture.id) {
            ++next;
            inRun = false;
        } else if (!inRun) {
            ++insertionRuns;
            inRun = true;
        }
    }
    const bool keepsOrder = next == kept.size();
    if (!keepsOrder || removals.size() + insertionRuns > rangeSignalLimit) {
        beginResetModel();
        m_captures = captures;
        endResetModel();
        return;
    }

    // From the bottom, so the rows above keep their numbers.
    for (auto range = removals.crbegin(); range != removals.crend(); ++range) {
        beginRemoveRows({}, int(range->first), int(range->first + range->count - 1));
        m_captures.remove(range->first, range->count);
        endRemoveRows();
    }
    qsizetype row = 0;
    for (qsizetype i = 0; i < captures.size();) {
        if (row < m_captures.size() && m_captures.at(row).id == captures.at(i).id) {
            ++row;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < captures.size() &&
               (row >= m_captures.size() || captures.at(end).id != m_captures.at(row).id)) {
            ++end;
        }
        beginInsertRows({}, int(row), int(row + (end - i) - 1));
        m_captures.insert(row, end - i, CaptureItem{});
        std::copy(captures.cbegin() + i, captures.cbegin() + end, m_captures.begin() + row);
        endInsertRows();
        row += end - i;
        i = end;
    }
    updateRows(captures);
    m_captures = captures;
}

void CaptureListModel::updateRows(const QList<CaptureItem> &captures) {
    for (qsizetype row = 0; row < captures.size(); ++row) {
        if (!(captures.at(row) == m_captures.at(row))) {
            m_captures[row] = captures.at(row);
            const QModelIndex changed = index(int(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

int CaptureListModel::rowOf(const QUuid &id) const {
    for (qsizetype row = 0; row < m_captures.size(); ++row) {
        if (m_captures.at(row).id == id) {
            return int(row);
        }
    }
    return -1;
}

int CaptureListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_captures.size());
}

QVariant CaptureListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_captures.size()) {
        return {};
    }
    const CaptureItem &capture = m_captures.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return CaptureTexts::rowTitle(capture.text);
    case Qt::AccessibleTextRole:
        return CaptureTexts::rowAccessibleLabel(capture);
    case IdRole:
        return capture.id;
    case StatusRole:
        return static_cast<int>(capture.status);
    default:
        return {};
    }
}
