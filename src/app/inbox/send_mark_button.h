#pragma once

#include <QAbstractButton>

// The round accent "send" mark with an up arrow, drawn at the given side.
class SendMarkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SendMarkButton(int side, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
};
