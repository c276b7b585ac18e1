/*
 * Draws a capsule-shaped button and describes it to assistive technology as a selectable one. A
 * click, whether from the mouse, the keyboard or an accessibility client, arrives as the clicked
 * signal and runs m_action; m_selected changes only through setSelected(), which the owner calls.
 * Painting and ChipAccessible both read that flag and the title, so the look and the reported
 * state agree.
 */
#include "design/brisklet_chip.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/button_text.h"
#include "design/color_from_hex.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace {

constexpr int horizontalPadding = 12;
constexpr int chipHeight = 24;

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// A button that reports the selected state while the chip is the selected one.
class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(BriskletChip *chip)
        : QAccessibleWidget(chip, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            // An explicitly set accessible name wins. Otherwise the shown title is used rather
            // than text(), where each "&" is doubled.
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<BriskletChip *>(widget())->title() : name;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<BriskletChip *>(widget())->isSelected();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override {
        if (name == pressAction()) {
            // Going through click() emits the same clicked signal as a mouse press, and a disabled
            // chip ignores it.
            static_cast<BriskletChip *>(widget())->click();
        }
    }
};

// Qt offers each factory the class names of an object, from its own class up through its bases.
// The string must equal the name in the chip's meta-object, so renaming the class or moving it
// into a namespace needs a change here too. Returning null leaves other objects to other
// factories.
QAccessibleInterface *chipAccessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("BriskletChip") && object && object->isWidgetType()) {
        return new ChipAccessible(static_cast<BriskletChip *>(object));
    }
    return nullptr;
}

void installChipAccessible() {
    // Every chip's constructor comes through here, but the factory is registered once per process.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(chipAccessibleFactory); });
}

} // namespace

BriskletChip::BriskletChip(const QString &title, bool isSelected, std::function<void()> action,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(isSelected)
    , m_action(std::move(action)) {
    installChipAccessible();
    setLiteralText(this, title);
    setFont(briskletFont(BriskletTextStyle::caption));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

void BriskletChip::setTitle(const QString &title) {
    if (title == this->title()) {
        return;
    }
    setLiteralText(this, title);
    // The size hint is computed from the title, so the layout has to ask for it again.
    updateGeometry();
}

QString BriskletChip::title() const {
    return shownText(this);
}

void BriskletChip::setSelected(bool selected) {
    if (selected == m_selected) {
        return;
    }
    // The flag is stored before the event goes out, because a client answering the event reads the
    // new value through state().
    m_selected = selected;
    update();
    QAccessible::State changed;
    // In a state change event a set bit means "this state changed", not "this state is now on", so
    // it is true for deselection as well.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void BriskletChip::setAction(std::function<void()> action) {
    m_action = std::move(action);
}

QSize BriskletChip::sizeHint() const {
    // One line, however long the title: the width follows the text.
    const int textWidth = fontMetrics().horizontalAdvance(title());
    // A title 40 pixels wide gives a chip of 64 × 24.
    return QSize(textWidth + 2 * horizontalPadding, chipHeight);
}

QSize BriskletChip::minimumSizeHint() const {
    return sizeHint();
}

void BriskletChip::paintEvent(QPaintEvent *) {
    const BriskletTokens &tokens = BriskletTokens::airyDark;
    const QColor accent = colorFromHex(tokens.accent);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    // Half the height as corner radius turns the short sides into half circles.
    const qreal radius = bounds.height() / 2;

    if (m_selected) {
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, radius, radius);
        painter.fillPath(capsule, withOpacity(accent, 0.16));
    }

    // The outline lies inside the capsule's edge.
    const QRectF outline = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_selected ? withOpacity(accent, 0.55) : colorFromHex(tokens.border), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset: at a height of 24 the fill uses 12 and the outline 11.5,
    // which keeps the two curves concentric.
    painter.drawRoundedRect(outline, radius - 0.5, radius - 0.5);

    painter.setPen(m_selected ? accent : briskletSecondaryTextColor());
    painter.setFont(font());
    const QRectF textArea = bounds.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, title());
}
