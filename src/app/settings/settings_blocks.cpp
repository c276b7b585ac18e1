/*
 * Supplies the pieces that settings pages are put together from: a titled box, a row with a title
 * and a value, and helpers for labels, dots, badges and buttons. A group has two layouts: the
 * outer one stacks title, box and footnote, and addWidget and addLayout fill the inner one inside
 * the box. Group and row texts go through SettingsText, as a translation key or as fixed text.
 * Colours enter style sheets as text, through name() where alpha is not needed and through rgba()
 * where it is.
 */
#include "settings/settings_blocks.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "settings/settings_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Visible only in this file; callers hold it as a QWidget and recolour it through setDotColor. It
// has no Q_OBJECT, which is why that function uses dynamic_cast rather than qobject_cast.
class Dot : public QWidget {
public:
    explicit Dot(const QColor &color)
        : m_color(color) {
        setFixedSize(6, 6);
    }
    void setColor(const QColor &color) {
        m_color = color;
        // Schedules a repaint; without it the old colour would stay until something else redrew
        // the widget.
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// Writes the alpha as a fraction, because QColor::name() leaves it out by default. An alpha of 100
// becomes 100 / 255, about 0.39.
QString rgba(const QColor &color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace

SettingsGroup::SettingsGroup(const QString &title, const std::optional<QString> &footnote, bool translate,
                             QWidget *parent)
    : QWidget(parent)
    , m_title(SettingsParts::secondaryLabel(11))
    , m_box(new QFrame(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title->setFont(briskletSystemFont(11, QFont::DemiBold));
    translate ? SettingsText::setKey(m_title, title) : SettingsText::setFixed(m_title, title);
    layout->addWidget(m_title);

    m_box->setObjectName(QStringLiteral("settingsGroupBox"));
    // The selector names the box by its object name. A bare QFrame rule would also reach the
    // labels inside, since QLabel derives from QFrame, and give each a border.
    m_box->setStyleSheet(QStringLiteral("QFrame#settingsGroupBox { background: %1; border: 1px solid %2;"
                                        " border-radius: 14px; }")
                             .arg(colorFromHex(BriskletTokens::airyDark.surface).name(),
                                  colorFromHex(BriskletTokens::airyDark.border).name()));
    // Never lower than twice its corner radius, so an empty box keeps its rounded shape.
    m_box->setMinimumHeight(30);
    m_content = new QVBoxLayout(m_box);
    m_content->setContentsMargins(12, 12, 12, 12);
    // No gap between entries: SettingsRow brings its own height and divider, and other content has
    // to bring its own padding.
    m_content->setSpacing(0);
    layout->addWidget(m_box);

    // Without a footnote m_footnote stays null, so callers of footnoteLabel() have to allow for
    // that.
    if (footnote) {
        m_footnote = SettingsParts::secondaryLabel(10);
        m_footnote->setWordWrap(true);
        translate ? SettingsText::setKey(m_footnote, *footnote)
                  : SettingsText::setFixed(m_footnote, *footnote);
        layout->addWidget(m_footnote);
    }
}

// Entries appear in the order of the calls, and the box becomes the widget's parent.
void SettingsGroup::addWidget(QWidget *widget) {
    m_content->addWidget(widget);
}

void SettingsGroup::addLayout(QLayout *layout) {
    m_content->addLayout(layout);
}

SettingsRow::SettingsRow(const QString &titleKey, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_title(SettingsParts::label(12))
    , m_trailing(trailing) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    SettingsText::setKey(m_title, titleKey);
    line->addWidget(m_title);
    line->addSpacing(12);
    line->addStretch(1);
    // A null trailing widget is allowed and leaves a row with a title only.
    if (trailing) {
        line->addWidget(trailing);
    }
    // A layout cannot be given a minimum height itself, so this widget carries it. It is a
    // minimum, so a taller control can still stretch the row.
    auto *lineHolder = new QWidget(this);
    lineHolder->setLayout(line);
    lineHolder->setMinimumHeight(briskletScaled(30));
    column->addWidget(lineHolder);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    // The alpha works out as 255 * 0.07 * 0.5 = 8.925, cut to 8 by the conversion, which gives a
    // white line at about 3 percent.
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(rgba(QColor(255, 255, 255, int(255 * 0.07 * 0.5)))));
    column->addWidget(divider);
}

namespace SettingsParts {

QLabel *label(qreal pixelSize, QFont::Weight weight) {
    auto *result = new QLabel();
    result->setFont(briskletSystemFont(pixelSize, weight));
    // Plain text stops QLabel from detecting markup, so a text with tags in it is shown literally.
    result->setTextFormat(Qt::PlainText);
    return result;
}

QLabel *secondaryLabel(qreal pixelSize, bool monospaced) {
    QLabel *result = label(pixelSize);
    if (monospaced) {
        result->setFont(briskletMonospacedFont(pixelSize));
    }
    // A copy of the label's palette with one role changed, so the remaining colours are kept.
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    result->setPalette(palette);
    return result;
}

QWidget *dot(const QColor &color) {
    return new Dot(color);
}

void setDotColor(QWidget *dot, const QColor &color) {
    // A null pointer or a widget that dot() did not make fails the cast and is left unchanged.
    if (auto *circle = dynamic_cast<Dot *>(dot)) {
        circle->setColor(color);
    }
}

QLabel *badge(const QColor &text, const QColor &fill) {
    QLabel *result = label(9);
    // The fill may be translucent, as rgba() keeps its alpha; the text colour loses its alpha in
    // name().
    result->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px;"
                                         " padding: 1px 5px; }")
                              .arg(text.name(), rgba(fill)));
    return result;
}

QHBoxLayout *row(int spacing) {
    auto *layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void makeProminent(QPushButton *button) {
    // Replaces any style sheet the button had. The disabled rule is needed because the first
    // rule's colours would otherwise apply to a disabled button too.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 5px; padding: 3px 10px; }"
                       "QPushButton:disabled { background: %2; color: #C8C8D0; }")
            .arg(colorFromHex(BriskletTokens::airyDark.accent).name(), rgba(QColor(126, 132, 255, 100))));
}

} // namespace SettingsParts
