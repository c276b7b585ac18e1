#include "inbox/capture_list_model.h"

#include "inbox/capture_texts.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

CaptureListModel::CaptureListModel(QObject *parent)
    : QAbstractListModel(parent) {}

namespace {

// Beyond this many row ranges a reset is cheaper than telling the view range by range.
constexpr qsizetype rangeSignalLimit = 200;

struct Range {
    qsizetype first;
    qsizetype count;
};

// Which current rows stay when the new list only adds rows or only takes rows away, keeping
// the order (what typing a search does); nothing when it does more. Two walks, no lookups.
std::optional<QList<bool>> rowsStayingInPlace(const QList<CaptureItem> &current,
                                              const QList<CaptureItem> &next) {
    if (next.size() >= current.size()) {
        qsizetype row = 0;
        for (qsizetype i = 0; i < next.size() && row < current.size(); ++i) {
            if (next.at(i).id == current.at(row).id) {
                ++row;
            }
        }
        if (row == current.size()) {
            return QList<bool>(current.size(), true);
        }
        return std::nullopt;
    }
    QList<bool> stays(current.size(), false);
    qsizetype i = 0;
    for (qsizetype row = 0; row < current.size() && i < next.size(); ++row) {
        if (current.at(row).id == next.at(i).id) {
            stays[row] = true;
            ++i;
        }
    }
    if (i == next.size()) {
        return stays;
    }
    return std::nullopt;
}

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

    const auto reset = [&] {
        beginResetModel();
        m_captures = captures;
        endResetModel();
    };
    // Rows whose capture left the list go. Of the rest, the longest run that is still in order
    // stays put; the others (an idea that moved to the top after an edit) go and come back at
    // their new place, and the new rows come in where they stand.
    std::optional<QList<bool>> staying = rowsStayingInPlace(m_captures, captures);
    if (!staying) {
        QHash<QUuid, qsizetype> incoming;
        incoming.reserve(captures.size());
        for (qsizetype row = 0; row < captures.size(); ++row) {
            incoming.insert(captures.at(row).id, row);
        }
        // Repeated ids cannot be told apart row by row.
        if (incoming.size() != captures.size()) {
            reset();
            return;
        }
        staying = rowsInOrder(incoming);
    }
    const QList<bool> &stays = *staying;
    QList<Range> removals;
    std::vector<const CaptureItem *> kept;
    kept.reserve(std::size_t(m_captures.size()));
    for (qsizetype row = 0; row < m_captures.size(); ++row) {
        if (stays.at(row)) {
            kept.push_back(&m_captures.at(row));
        } else if (!removals.isEmpty() && removals.last().first + removals.last().count == row) {
            ++removals.last().count;
        } else {
            removals.append({row, 1});
        }
    }
    qsizetype insertionRuns = 0;
    std::size_t next = 0;
    bool inRun = false;
    for (const CaptureItem &capture : captures) {
        if (next < kept.size() && kept.at(next)->id == capture.id) {
            ++next;
            inRun = false;
        } else if (!inRun) {
            ++insertionRuns;
            inRun = true;
        }
    }
    if (removals.size() + insertionRuns > rangeSignalLimit) {
        reset();
        return;
    }

    // While rows go and come range by range, each row points into the old or the new list:
    // following the change copies no capture. A copy of a long list lands in fresh memory,
    // which is what made widening or clearing a search slow.
    const QList<CaptureItem> old = m_captures; // keeps the old rows alive
    m_rows.clear();
    m_rows.reserve(std::size_t(std::max(old.size(), captures.size())));
    for (const CaptureItem &capture : old) {
        m_rows.push_back(&capture);
    }
    m_following = true;
    // From the bottom, so the rows above keep their numbers.
    for (auto range = removals.crbegin(); range != removals.crend(); ++range) {
        beginRemoveRows({}, int(range->first), int(range->first + range->count - 1));
        const auto first = m_rows.begin() + range->first;
        m_rows.erase(first, first + range->count);
        endRemoveRows();
    }
    // Inserted rows are the new ones; only the rows that stayed can hold older data.
    std::vector<std::pair<qsizetype, const CaptureItem *>> stayed;
    stayed.reserve(kept.size());
    qsizetype row = 0;
    for (qsizetype i = 0; i < captures.size();) {
        if (row < shownRows() && m_rows.at(std::size_t(row))->id == captures.at(i).id) {
            stayed.emplace_back(row, m_rows.at(std::size_t(row)));
            ++row;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < captures.size() &&
               (row >= shownRows() || captures.at(end).id != m_rows.at(std::size_t(row))->id)) {
            ++end;
        }
        beginInsertRows({}, int(row), int(row + (end - i) - 1));
        const auto at = m_rows.insert(m_rows.begin() + row, std::size_t(end - i), nullptr);
        for (qsizetype k = i; k < end; ++k) {
            *(at + (k - i)) = &captures.at(k);
        }
        endInsertRows();
        row += end - i;
        i = end;
    }
    m_following = false;
    m_rows.clear();
    m_captures = captures;
    for (const auto &[at, before] : stayed) {
        if (!(*before == captures.at(at))) {
            const QModelIndex changed = index(int(at));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

QList<bool> CaptureListModel::rowsInOrder(const QHash<QUuid, qsizetype> &incoming) const {
    // The longest increasing run of new positions (patience sorting), one flag per current row.
    QList<bool> stays(m_captures.size(), false);
    std::vector<qsizetype> tails; // current row ending the best run of each length
    std::vector<qsizetype> previous(std::size_t(m_captures.size()), -1);
    std::vector<qsizetype> position(std::size_t(m_captures.size()), -1);
    for (qsizetype row = 0; row < m_captures.size(); ++row) {
        const auto found = incoming.constFind(m_captures.at(row).id);
        if (found == incoming.cend()) {
            continue;
        }
        position[std::size_t(row)] = *found;
        const auto place =
            std::lower_bound(tails.begin(), tails.end(), *found, [&](qsizetype tail, qsizetype value) {
                return position[std::size_t(tail)] < value;
            });
        previous[std::size_t(row)] = place == tails.begin() ? -1 : *(place - 1);
        if (place == tails.end()) {
            tails.push_back(row);
        } else {
            *place = row;
        }
    }
    for (qsizetype row = tails.empty() ? -1 : tails.back(); row >= 0; row = previous[std::size_t(row)]) {
        stays[row] = true;
    }
    return stays;
}

void CaptureListModel::updateRows(const QList<CaptureItem> &captures) {
    for (qsizetype row = 0; row < captures.size(); ++row) {
        updateRow(row, captures.at(row));
    }
}

void CaptureListModel::updateRow(qsizetype row, const CaptureItem &capture) {
    if (!(capture == m_captures.at(row))) {
        m_captures[row] = capture;
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    }
}

qsizetype CaptureListModel::shownRows() const {
    return m_following ? qsizetype(m_rows.size()) : m_captures.size();
}

const CaptureItem &CaptureListModel::captureAt(int row) const {
    return m_following ? *m_rows.at(std::size_t(row)) : m_captures.at(row);
}

int CaptureListModel::rowOf(const QUuid &id) const {
    for (int row = 0; row < shownRows(); ++row) {
        if (captureAt(row).id == id) {
            return int(row);
        }
    }
    return -1;
}

QModelIndex CaptureListModel::index(int row, int column, const QModelIndex &parent) const {
    // The view asks for every row each time it lays the list out: no virtual calls for the bounds.
    if (parent.isValid() || column != 0 || row < 0 || row >= shownRows()) {
        return {};
    }
    return createIndex(row, column);
}

int CaptureListModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return int(shownRows());
}

QVariant CaptureListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= shownRows()) {
        return {};
    }
    const CaptureItem &capture = captureAt(index.row());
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
