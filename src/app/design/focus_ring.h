#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// An accent ring around whichever control inside one window has the keyboard focus.
// Many of the dark look's controls are flat or painted by hand and show no focus of
// their own; the ring is one mark for all of them, so Tab navigation can be followed.
// It is drawn by a small mouse-transparent overlay in the control's parent (or the first
// ancestor with room around the control), so it scrolls and clips with the control.
class FocusRing : public QObject {
    Q_OBJECT

public:
    // Rings the focused control while it lies inside `root`; owned by `root`.
    static FocusRing *attach(QWidget *root);

    // Marks `frame`, an ancestor of `control`, while the control has the focus: a field drawn
    // inside a box of its own is ringed around the box.
    static void ringAround(QWidget *control, QWidget *frame);

    // The widget the ring is around now, if any.
    QWidget *target() const { return m_target; }
    // The overlay that draws the ring; hidden while no control inside the root has focus.
    QWidget *overlay() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QWidget *root);

    void follow(QWidget *focused);
    // The widget the ring is drawn in: the control's parent, or higher up where that is
    // too tight to draw around the control.
    QWidget *host() const;
    void watchPath();
    void place();

    QWidget *m_root;
    QPointer<QWidget> m_target;
    // The control and its ancestors below the root, watched for moves.
    QList<QPointer<QWidget>> m_path;
    QPointer<QWidget> m_overlay;
};
