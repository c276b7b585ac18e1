#include "inbox/capture_list_model.h"

#include "inbox/capture_texts.h"

CaptureListModel::CaptureListModel(QObject *parent)
    : QAbstractListModel(parent) {}

void CaptureListModel::setCaptures(const QList<CaptureItem> &captures) {
    const bool sameRows = captures.size() == m_captures.size() &&
                          std::equal(captures.cbegin(), captures.cend(), m_captures.cbegin(),
                                     [](const CaptureItem &a, const CaptureItem &b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_captures = captures;
        endResetModel();
        return;
    }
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
