/*
 * Measures and paints the two kinds of browser row straight from the model's roles, without
 * calling the base class's painting. sizeHint() and paint() each build the same fonts, title width
 * and line limit, and must stay in step: a title that wraps differently in one of them would be
 * cut off or leave a gap. titleRect() is the shared source of the title's position for session
 * rows, while agent rows work out a dot and a single line of text on their own.
 */
#include "agentbrowser/browser_row_delegate.h"

#include "agentbrowser/agent_browser_layout.h"
#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"
#include "design/line_limited_text.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Padding outside each row's highlight, and inside it around the content.
constexpr int outerInset = 6;
constexpr int innerHorizontal = 10;
constexpr int innerVertical = 6;
constexpr int starSize = 8;
constexpr int starSpacing = 4;
constexpr int lineSpacing = 2;
constexpr int maximumTitleLines = 2;

QColor accentHighlight() {
    QColor color = QApplication::palette().color(QPalette::Highlight);
    color.setAlphaF(0.15);
    return color;
}

void drawStar(QPainter *painter, const QRectF &box, const QColor &color) {
    QPainterPath star;
    const QPointF centre = box.center();
    const double outer = box.width() / 2;
    const double inner = outer * 0.45;
    for (int point = 0; point < 10; ++point) {
        const double radius = point % 2 == 0 ? outer : inner;
        // Starts straight up, since y grows downwards, and turns 36 degrees a point; even points
        // lie on the outer radius, odd ones on the inner. An 8-wide box gives radii 4 and 1.8.
        const double angle = -M_PI / 2 + point * M_PI / 5;
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        point == 0 ? star.moveTo(at) : star.lineTo(at);
    }
    star.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPath(star);
}

// The width a row is painted at. Asked without a rectangle, the width of the list's rows:
// its viewport less the spacing on either side, so the title wraps where it is painted.
int rowWidth(const QStyleOptionViewItem &option) {
    if (option.rect.width() > 0) {
        return option.rect.width();
    }
    if (const auto *list = qobject_cast<const QListView *>(option.widget)) {
        return list->viewport()->width() - 2 * list->spacing();
    }
    return briskletScaled(AgentBrowserLayout::sessionColumnWidth);
}

} // namespace

BrowserRowDelegate::BrowserRowDelegate(Kind kind, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind) {}

// Only the left, top and width count; the height stays 0 because the text decides it. In a
// 240-wide row a plain title starts at 16 and is 208 wide, a starred one starts at 28 and is 196
// wide. The floor of 1 keeps the wrapping width positive in a very narrow row.
QRect BrowserRowDelegate::titleRect(int rowWidth, bool starred) const {
    const int left = outerInset + innerHorizontal + (starred ? starSize + starSpacing : 0);
    const int width = std::max(1, rowWidth - left - outerInset - innerHorizontal);
    return QRect(left, innerVertical, width, 0);
}

QSize BrowserRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFont callout = briskletFont(BriskletTextStyle::callout);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (m_kind == Kind::agent) {
        return QSize(option.rect.width(), qCeil(measuredLineHeight(text, callout)) + 2 * innerVertical);
    }
    const QRect title = titleRect(rowWidth(option), index.data(StarredRole).toBool());
    const LineLimitedText lines(text, callout, title.width(), maximumTitleLines);
    const qreal date =
        measuredLineHeight(index.data(DateRole).toString(), briskletFont(BriskletTextStyle::caption2));
    return QSize(option.rect.width(), innerVertical * 2 + qCeil(lines.size().height() + lineSpacing + date));
}

void BrowserRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    // The view uses one painter for all rows, so pen, brush and render hints are put back on both
    // ways out of this method.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QRectF highlight = QRectF(row).adjusted(outerInset, 0, -outerInset, 0);
    if (index.data(SelectedRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accentHighlight());
        painter->drawRoundedRect(highlight, 6, 6);
    }
    const QColor primary = option.palette.color(QPalette::WindowText);
    const QString text = index.data(Qt::DisplayRole).toString();

    if (m_kind == Kind::agent) {
        const QFont font = briskletFont(BriskletTextStyle::callout);
        const double dotX = highlight.left() + innerHorizontal;
        const QPointF centre(dotX + 3, row.center().y() + 0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colorFromHex(index.data(ReadableRole).toBool()
                                           ? BriskletTokens::airyDark.success
                                           : BriskletTokens::airyDark.textTertiary));
        painter->drawEllipse(centre, 3, 3);
        // The dot is 6 wide and is followed by a gap of 6, so in a row at x = 0 it spans 16 to 22
        // and the name starts at 28.
        const int textLeft = int(dotX) + 6 + 6;
        const LineLimitedText name(text, font, int(highlight.right()) - innerHorizontal - textLeft, 1);
        painter->setPen(primary);
        name.draw(*painter, QPointF(textLeft, row.top() + (row.height() - name.size().height()) / 2));
        painter->restore();
        return;
    }

    const bool starred = index.data(StarredRole).toBool();
    const QFont font = briskletFont(BriskletTextStyle::callout);
    const QRect title = titleRect(row.width(), starred).translated(row.left(), row.top());
    const LineLimitedText lines(text, font, title.width(), maximumTitleLines);
    if (starred) {
        // The star is centred on the first line alone, so it doesn't slide down when the title
        // wraps to two.
        const qreal firstLine = measuredLineHeight(lines.shownText().section(QLatin1Char('\n'), 0, 0), font);
        const QRectF box(title.left() - starSpacing - starSize, title.top() + (firstLine - starSize) / 2.0,
                         starSize, starSize);
        drawStar(painter, box, colorFromHex(BriskletTokens::airyDark.warning));
    }
    painter->setPen(primary);
    lines.draw(*painter, title.topLeft());
    const QFont small = briskletFont(BriskletTextStyle::caption2);
    const QString date = index.data(DateRole).toString();
    const int dateLeft = row.left() + outerInset + innerHorizontal;
    // The date follows the title's real height, so it moves up under a one-line title; it starts
    // at the row's padding, not past the star.
    const qreal dateTop = title.top() + lines.size().height() + lineSpacing;
    painter->setPen(briskletSecondaryTextColor());
    LineLimitedText(date, small, row.width() - 2 * (outerInset + innerHorizontal), 1)
        .draw(*painter, QPointF(dateLeft, dateTop));
    painter->restore();
}
