#pragma once

#include "store/work_context_item.h"

#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

class QMenu;

// One end of a capture's route: a menu button whose label shows the task and whose
// entries offer "Unassigned" and every available task.
class CaptureRoutePicker : public QAbstractButton {
    Q_OBJECT

public:
    CaptureRoutePicker(const QString &label, QWidget *parent = nullptr);

    void setRoute(const std::optional<QString> &selectedThreadID, const std::optional<QString> &selectedTitle,
                  const QList<WorkContextItem> &contexts);
    void setEditable(bool editable);
    void setOnSelect(std::function<void(std::optional<QString>)> onSelect) {
        m_onSelect = std::move(onSelect);
    }

    QString label() const { return m_label; }
    QString displayTitle() const;
    QString metadata() const;
    // The menu as it opens now (caller owns it).
    QMenu *buildMenu(QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshAccessibility();

    QString m_label;
    std::optional<QString> m_selectedThreadID;
    std::optional<QString> m_selectedTitle;
    QList<WorkContextItem> m_contexts;
    std::function<void(std::optional<QString>)> m_onSelect;
};
