#pragma once

#include <QWidget>

// A small ring gauge with a caption and a value beside it, one per usage window.
// Accessibility reads it as one element: the caption, a space and the value text.
class BriskletUsageRing : public QWidget {
    Q_OBJECT

public:
    BriskletUsageRing(double progress, const QString &caption, const QString &valueText,
                      QWidget *parent = nullptr);

    // Clamped to 0…1; a value that is not a number counts as full.
    static double clampedProgress(double progress);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QString valueText() const { return m_valueText; }
    void setValueText(const QString &valueText);

    // The ring's square inside the widget, for callers that line rings up.
    QRectF ringRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void textsChanged();

    double m_progress = 0;
    QString m_caption;
    QString m_valueText;
};
