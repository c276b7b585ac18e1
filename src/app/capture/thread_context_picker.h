#pragma once

#include "store/work_context_item.h"

#include <QList>
#include <QToolButton>

#include <functional>
#include <optional>

class QLabel;
class QMenu;

// Compact menu for choosing the source or target Codex task of the idea, and for pinning tasks.
class ThreadContextPicker : public QToolButton {
    Q_OBJECT

public:
    explicit ThreadContextPicker(const QString &label, QWidget *parent = nullptr);
    ~ThreadContextPicker() override;

    std::function<void(const QString &id)> onSelect;
    std::function<void(const WorkContextItem &item)> onTogglePinned;

    // Rebuilds the face and the menu from the store's current values.
    void update(const std::optional<WorkContextItem> &selected, const QList<WorkContextItem> &contexts,
                bool isDisabled);

    // The full title of the selection; the face shows it cut short with an ellipsis when it is long.
    QString selectionText() const;
    QMenu *contextMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSelection();

    QString m_label;
    QString m_selectionText;
    QLabel *m_roleLabel = nullptr;
    QLabel *m_selectionLabel = nullptr;
    QMenu *m_menu = nullptr;
};
