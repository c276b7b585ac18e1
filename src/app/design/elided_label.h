#pragma once

#include <QLabel>

// A one-line label that ends in "…" when its text does not fit, instead of
// being cut off mid-letter. A line break ends the shown line too. text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the "…" goes; the end unless set (paths read better cut in the middle).
    void setTextElideMode(Qt::TextElideMode mode);
    // The text as it is drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The line's height as the fonts that draw the text measure it, with the margins.
    int measuredHeight() const;

    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};
