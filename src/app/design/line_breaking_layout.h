#pragma once

#include <QLayout>
#include <QList>

// What layouts that break their items over lines share: the items they own, the
// spacing between items and between lines, a size that follows the width, and a
// preferred size with every item on one line. Each kind says how it breaks.
class LineBreakingLayout : public QLayout {
public:
    LineBreakingLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~LineBreakingLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // All items on one line.
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

protected:
    // Lays the items out in `rect` (only measures unless `apply`); gives the height used.
    virtual int arrange(const QRect &rect, bool apply) const = 0;
    const QList<QLayoutItem *> &items() const { return m_items; }
    int horizontalSpacing() const { return m_horizontalSpacing; }
    int verticalSpacing() const { return m_verticalSpacing; }

private:
    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
