/*
 * Implements the two custom controls of the settings pages. SettingsSwitch leaves clicks and the
 * checked state to QAbstractButton and paints itself from that state. SegmentedPicker gives each
 * button its segment's index as id in a QButtonGroup, and clicks, setValue and value all go
 * between buttons and m_segments by that number. Only a click emits chosen; setting the value from
 * code does not.
 */
#include "settings/settings_controls.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "settings/settings_text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

SettingsSwitch::SettingsSwitch(QWidget *parent)
    : QAbstractButton(parent) {
    // QAbstractButton ignores setChecked on a button that is not checkable, so this has to come
    // before any state is loaded.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SettingsSwitch::sizeHint() const {
    return {34, 20};
}

void SettingsSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel on each side to leave room for smooth edges. At 34 by 20 the track is 32
    // by 18, its radius 9 and the knob 14 across.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colorFromHex(BriskletTokens::airyDark.accent) : QColor(70, 70, 82));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // The knob keeps 2 pixels from the track's end. At 34 by 20 its left edge is at 1 + 2 = 3 when
    // off and at 33 - 14 - 2 = 17 when on.
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(180, 180, 186));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

SegmentedPicker::SegmentedPicker(std::vector<Segment> segments, int width, bool translate, QWidget *parent)
    : QWidget(parent)
    , m_segments(std::move(segments))
    , m_designedWidth(width)
    , m_group(new QButtonGroup(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString accent = colorFromHex(BriskletTokens::airyDark.accent).name();
    for (std::size_t index = 0; index < m_segments.size(); ++index) {
        auto *button = new QPushButton(this);
        button->setCheckable(true);
        button->setObjectName(m_segments[index].value);
        translate ? SettingsText::setKey(button, m_segments[index].label)
                  : SettingsText::setFixed(button, m_segments[index].label);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #3A3A46; padding: 3px 6px;"
                                             " background: #22222A; }"
                                             "QPushButton:checked { background: %1; color: white; }")
                                  .arg(accent));
        // All segments take the tallest one's height: a Chinese label stands taller than a Latin one.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The id must equal the index in m_segments, because the other methods use it to look
        // segments up.
        m_group->addButton(button, int(index));
        // Equal stretch shares the width evenly, which sizeHint relies on when it multiplies the
        // widest label.
        layout->addWidget(button, 1);
    }
    m_group->setExclusive(true);
    // A fixed policy makes layouts use sizeHint as the actual size instead of stretching the
    // picker.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // idClicked answers to clicks and not to setChecked, so a page can call setValue without
    // getting chosen back.
    connect(m_group, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT chosen(m_segments[std::size_t(id)].value); });
}

QSize SegmentedPicker::sizeHint() const {
    // Equal segments, each as wide as the widest label needs.
    int widest = 0;
    int tallest = 0;
    const auto buttons = m_group->buttons();
    for (const QAbstractButton *button : buttons) {
        const QSize hint = button->sizeHint();
        widest = std::max(widest, hint.width());
        tallest = std::max(tallest, hint.height());
    }
    // With a designed width of 180 at scale 1, three segments whose widest needs 70 give 210,
    // while a widest of 50 needs only 150 and leaves 180.
    return {std::max(briskletScaled(m_designedWidth), widest * int(buttons.size())), tallest};
}

// The same as the preferred size, so a layout does not squeeze the labels.
QSize SegmentedPicker::minimumSizeHint() const {
    return sizeHint();
}

void SegmentedPicker::setValue(const QString &value) {
    // Exclusive groups keep one button checked; lift that while clearing.
    m_group->setExclusive(false);
    for (std::size_t index = 0; index < m_segments.size(); ++index) {
        // Every button is set, not just the matching one, since the group does not clear the
        // others while it is not exclusive. Values should differ, or each match would be marked.
        m_group->button(int(index))->setChecked(m_segments[index].value == value);
    }
    m_group->setExclusive(true);
}

QString SegmentedPicker::value() const {
    const int id = m_group->checkedId();
    // checkedId is -1 when no button is checked, and the result is then a null QString.
    return id < 0 ? QString() : m_segments[std::size_t(id)].value;
}

// Returns the first match, or null for an unknown value.
QPushButton *SegmentedPicker::segmentButton(const QString &value) const {
    for (std::size_t index = 0; index < m_segments.size(); ++index) {
        if (m_segments[index].value == value) {
            return qobject_cast<QPushButton *>(m_group->button(int(index)));
        }
    }
    return nullptr;
}
