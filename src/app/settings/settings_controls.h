#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QPushButton;

// An on/off switch tinted with the accent colour; clicking toggles it.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row of segments of which exactly one is chosen. Each segment has a value and a
// label that is a translation key or, when `translate` is false, a fixed text.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString value;
        QString label;
    };

    // `width` is the designed width: the picker grows with the text scale, and further when
    // its widest label needs more, so every segment shows its whole label.
    SegmentedPicker(std::vector<Segment> segments, int width, bool translate, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Marks the segment with this value; none is marked for an unknown value.
    void setValue(const QString &value);
    QString value() const;
    QPushButton *segmentButton(const QString &value) const;

Q_SIGNALS:
    // A segment was clicked.
    void chosen(const QString &value);

private:
    std::vector<Segment> m_segments;
    int m_designedWidth;
    QButtonGroup *m_group;
};
