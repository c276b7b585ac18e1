#include "design/focus_ring.h"

#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace {

// How far the ring reaches outside the control, and how thick it is.
constexpr int outset = 3;
constexpr qreal thickness = 2.0;
// Buttons up to this height are capsules or circles (chips, switches, the send mark).
constexpr int roundControlHeight = 24;
const char *const frameProperty = "focusRingFrame";

class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget *parent) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Set before the parent: a splitter or layout-minded parent must not take the
        // ring for one of its own children.
        setAttribute(Qt::WA_NoChildEventsForParent);
        setFocusPolicy(Qt::NoFocus);
        setParent(parent);
    }

    void setRound(bool round) {
        if (round != m_round) {
            m_round = round;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colorFromHex(BriskletTokens::airyDark.accent), thickness));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring =
            QRectF(rect()).adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2);
        const qreal radius = m_round ? ring.height() / 2 : 7;
        painter.drawRoundedRect(ring, radius, radius);
    }

private:
    bool m_round = false;
};

} // namespace

FocusRing *FocusRing::attach(QWidget *root) {
    return new FocusRing(root);
}

void FocusRing::ringAround(QWidget *control, QWidget *frame) {
    Q_ASSERT(frame->isAncestorOf(control));
    control->setProperty(frameProperty, QVariant::fromValue<QObject *>(frame));
}

FocusRing::FocusRing(QWidget *root)
    : QObject(root)
    , m_root(root) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    follow(QApplication::focusWidget());
}

QWidget *FocusRing::overlay() const {
    return m_overlay;
}

void FocusRing::follow(QWidget *focused) {
    const bool inside = focused && (focused == m_root || m_root->isAncestorOf(focused));
    if (inside) {
        // Qt sets this after Tab so that styles draw their own keyboard-only marks (Fusion's
        // faint inner rectangle); the ring already marks the control, so they would double it.
        focused->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    }
    QWidget *target = inside ? focused : nullptr;
    if (target) {
        if (auto *frame = qobject_cast<QWidget *>(target->property(frameProperty).value<QObject *>())) {
            target = frame;
        }
    }
    if (target && (target == m_root || !target->parentWidget())) {
        target = nullptr;
    }
    if (target != m_target) {
        m_target = target;
        watchPath();
    }
    place();
}

QWidget *FocusRing::host() const {
    // The nearest ancestor with room for the ring outside the control: a segment of a picker
    // fills its parent, and a ring inside it would hide on its accent fill.
    QWidget *host = m_target->parentWidget();
    while (host != m_root && host->parentWidget() && !host->isWindow()) {
        const QRect around = QRect(m_target->mapTo(host, QPoint(0, 0)), m_target->size())
                                 .adjusted(-outset, -outset, outset, outset);
        if (host->rect().contains(around)) {
            break;
        }
        host = host->parentWidget();
    }
    return host;
}

void FocusRing::watchPath() {
    for (const QPointer<QWidget> &watched : std::as_const(m_path)) {
        if (watched) {
            watched->removeEventFilter(this);
        }
    }
    m_path.clear();
    // The control and the ancestors between it and the ring's host: any of them moving
    // moves the control.
    for (QWidget *widget = m_target; widget && widget != m_root; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_path.append(widget);
    }
}

void FocusRing::place() {
    if (!m_target || !m_target->isVisible()) {
        if (m_overlay) {
            m_overlay->hide();
        }
        return;
    }
    QWidget *parent = host();
    if (!m_overlay) {
        m_overlay = new RingOverlay(parent);
    } else if (m_overlay->parentWidget() != parent) {
        m_overlay->setParent(parent);
    }
    // Outside the control where the host leaves room, over its edge where it does not.
    const QRect around = QRect(m_target->mapTo(parent, QPoint(0, 0)), m_target->size())
                             .adjusted(-outset, -outset, outset, outset);
    m_overlay->setGeometry(around.intersected(parent->rect()));
    static_cast<RingOverlay *>(m_overlay.data())
        ->setRound(qobject_cast<QAbstractButton *>(m_target.data()) &&
                   m_target->height() <= roundControlHeight);
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_target && event->type() == QEvent::ParentChange) {
        watchPath();
        place();
    } else if (watched != m_overlay) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
