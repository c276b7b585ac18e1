#pragma once

#include <QLayout>
#include <QList>

// One item at the start of a line and one at its end, as a row with a flexible space between
// them. When the line cannot hold both at their preferred widths, the end item moves to a line
// of its own below, still at the end, so neither is ever squeezed.
class EdgeRowLayout : public QLayout {
public:
    // The first item added goes at the start, the second at the end.
    EdgeRowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~EdgeRowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Both items on one line.
    QSize sizeHint() const override;
    // The wider item, with the other under it.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (only measures unless `apply`); gives the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
