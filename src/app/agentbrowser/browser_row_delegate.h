#pragma once

#include <QStyledItemDelegate>

// Draws the agent and session rows of the browser: a rounded accent highlight on the
// selected row (the browser's own selection, not the list's), then the row's content.
class BrowserRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum Role {
        // The row is the browser's selected agent or session.
        SelectedRole = Qt::UserRole + 1,
        // Agents: the dot is green (the agent's sessions can be read).
        ReadableRole,
        // Sessions: the star in front of the title.
        StarredRole,
        // Sessions: the relative date under the title.
        DateRole,
    };
    enum class Kind { agent, session };

    explicit BrowserRowDelegate(Kind kind, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // The title's rectangle inside a row of the given width.
    QRect titleRect(int rowWidth, bool starred) const;

    Kind m_kind;
};
