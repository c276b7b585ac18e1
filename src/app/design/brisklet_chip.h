#pragma once

#include <QAbstractButton>

#include <functional>

// A selectable pill-shaped button; the inbox's status filters are a row of these.
// The owner keeps the selection: clicking runs the action and never toggles the chip.
class BriskletChip : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)

public:
    explicit BriskletChip(const QString &title, bool isSelected = false, std::function<void()> action = {},
                          QWidget *parent = nullptr);

    // The title as shown; text() holds it with "&" doubled, so no shortcut is taken.
    QString title() const;
    void setTitle(const QString &title);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setAction(std::function<void()> action);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    std::function<void()> m_action;
};
