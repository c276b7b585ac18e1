#include "agentbrowser/browser_row_delegate.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/color_from_hex.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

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

// The date line's height: Chinese glyphs come from a fallback font taller than the
// interface font's own metrics.
int dateLineHeight() {
    return int(QFontMetrics(briskletFont(BriskletTextStyle::caption2)).height() * 1.4);
}

int titleLineHeight() {
    return int(QFontMetrics(briskletFont(BriskletTextStyle::callout)).height() * 1.3);
}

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
        const double angle = -M_PI / 2 + point * M_PI / 5;
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        point == 0 ? star.moveTo(at) : star.lineTo(at);
    }
    star.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPath(star);
}

} // namespace

BrowserRowDelegate::BrowserRowDelegate(Kind kind, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind) {}

QRect BrowserRowDelegate::titleRect(int rowWidth, bool starred) const {
    const int left = outerInset + innerHorizontal + (starred ? starSize + starSpacing : 0);
    const int width = std::max(1, rowWidth - left - outerInset - innerHorizontal);
    return QRect(left, innerVertical, width, 0);
}

QSize BrowserRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFontMetrics callout(briskletFont(BriskletTextStyle::callout));
    if (m_kind == Kind::agent) {
        return QSize(option.rect.width(), callout.height() + 2 * innerVertical);
    }
    const QRect title =
        titleRect(option.rect.width() > 0 ? option.rect.width() : 240, index.data(StarredRole).toBool());
    const QRect bounds =
        callout.boundingRect(QRect(0, 0, title.width(), callout.lineSpacing() * 2),
                             Qt::TextWordWrap | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    const int titleHeight = (bounds.height() > callout.lineSpacing() ? 2 : 1) * titleLineHeight();
    return QSize(option.rect.width(), innerVertical * 2 + titleHeight + lineSpacing + dateLineHeight());
}

void BrowserRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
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
        const QFontMetrics metrics(font);
        const double dotX = highlight.left() + innerHorizontal;
        const QPointF centre(dotX + 3, row.center().y() + 0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colorFromHex(index.data(ReadableRole).toBool()
                                           ? BriskletTokens::airyDark.success
                                           : BriskletTokens::airyDark.textTertiary));
        painter->drawEllipse(centre, 3, 3);
        const int textLeft = int(dotX) + 6 + 6;
        const QRect textRect(textLeft, row.top(), int(highlight.right()) - innerHorizontal - textLeft,
                             row.height());
        painter->setFont(font);
        painter->setPen(primary);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
        return;
    }

    const bool starred = index.data(StarredRole).toBool();
    const QFont font = briskletFont(BriskletTextStyle::callout);
    const QFontMetrics metrics(font);
    QRect title = titleRect(row.width(), starred).translated(row.left(), row.top());
    title.setHeight(metrics.lineSpacing() * 2);
    if (starred) {
        const QRectF box(title.left() - starSpacing - starSize,
                         title.top() + (metrics.height() - starSize) / 2.0, starSize, starSize);
        drawStar(painter, box, colorFromHex(BriskletTokens::airyDark.warning));
    }
    // At most two lines; a longer title ends in an ellipsis on the second.
    painter->setFont(font);
    painter->setPen(primary);
    const QStringList lines = [&] {
        QStringList result;
        QString rest = text;
        for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
            if (line == 1 || metrics.horizontalAdvance(rest) <= title.width()) {
                result.append(line == 1 ? metrics.elidedText(rest, Qt::ElideRight, title.width()) : rest);
                break;
            }
            int cut = rest.size();
            while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > title.width()) {
                --cut;
            }
            const int space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0) {
                cut = space + 1;
            }
            result.append(rest.left(cut).trimmed());
            rest = rest.mid(cut);
        }
        return result;
    }();
    int y = title.top();
    for (const QString &line : lines) {
        painter->drawText(QRect(title.left(), y, title.width(), titleLineHeight()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleLineHeight();
    }
    const QFont small = briskletFont(BriskletTextStyle::caption2);
    painter->setFont(small);
    painter->setPen(briskletSecondaryTextColor());
    const int dateLeft = row.left() + outerInset + innerHorizontal;
    painter->drawText(
        QRect(dateLeft, y + lineSpacing, row.width() - 2 * (outerInset + innerHorizontal), dateLineHeight()),
        Qt::AlignLeft | Qt::AlignVCenter, index.data(DateRole).toString());
    painter->restore();
}
