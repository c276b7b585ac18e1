/*
 * Paints the two-line rows of the inbox list and keeps their laid-out texts per capture, so that a
 * repaint need not shape them again. paint() fills the background, places the retry button or
 * badge at the right end, and gives the title and then the route what room is left. rowTexts()
 * refreshes the cached strings and marks a stale layout with a width of -1; paint() lays it out
 * again once it knows the width. The row height, the retry rectangle and the painting share the
 * same line heights, which keeps them aligned.
 */
#include "inbox/capture_row_delegate.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/line_limited_text.h"
#include "inbox/brisklet_desktop_theme.h"
#include "inbox/capture_list_model.h"
#include "inbox/capture_status_style.h"
#include "inbox/capture_texts.h"
#include "inbox/inbox_symbols.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <utility>

namespace {

constexpr int sideInset = 10;
constexpr int verticalInset = 4;
constexpr int lineSpacing = 5;
constexpr int titlePixels = 13;
constexpr int captionPixels = 11;

QFont titleFont() {
    return briskletSystemFont(titlePixels, QFont::Medium);
}

QFont captionFont() {
    return briskletSystemFont(captionPixels);
}

QFont retryFont() {
    return briskletSystemFont(11, QFont::Medium);
}

// Every row is as tall: tall enough for a title in Latin letters or in Chinese, whose
// fallback font rises higher and reaches lower than the interface font. Measuring shapes
// text, so each font is measured once.
int lineHeight(const QFont &font) {
    // Shared by all callers and changed without a lock, so this belongs on the GUI thread. The
    // list stays short enough for a plain search.
    static QList<std::pair<QFont, int>> measured;
    for (const auto &[known, height] : std::as_const(measured)) {
        if (known == font) {
            return height;
        }
    }
    constexpr qsizetype fontsKept = 8;
    // Emptied as a whole when a ninth font turns up, so repeated font changes cannot make it grow.
    if (measured.size() >= fontsKept) {
        measured.clear();
    }
    const int height = qCeil(measuredLineHeight(QStringLiteral("Ag\u4E2D"), font));
    measured.append({font, height});
    return height;
}

int titleLineHeight() {
    return lineHeight(titleFont());
}

int captionLineHeight() {
    return lineHeight(captionFont());
}

// Rows whose texts are kept, a few screens' worth; beyond it they are dropped and remade.
constexpr qsizetype rowTextsKept = 256;

// Laid out in the font it is drawn in, so that its size is right before the first drawing.
QStaticText staticLine(const QString &text, const QFont &font) {
    QStaticText line(text);
    // Without this, QStaticText guesses the format, and a text that looks like markup would be
    // rendered as rich text.
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), font);
    return line;
}

} // namespace

CaptureRowDelegate::CaptureRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

int CaptureRowDelegate::rowHeight() {
    // With a title line of 17 and a caption line of 14 this gives 8 + 17 + 5 + 14 = 44.
    return verticalInset * 2 + titleLineHeight() + lineSpacing + captionLineHeight();
}

QSize CaptureRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return {option.rect.width(), rowHeight()};
}

// Depends only on the row's rectangle, and paint() draws the button exactly here. The text gets 8
// pixels on either side. QRect::right() is the last pixel inside, hence the + 1: in a row from 0
// to 299, a button 40 wide starts at 299 - 10 - 40 + 1 = 250 and ends at 289, ten short of the
// row's last pixel.
QRect CaptureRowDelegate::retryRect(const QRect &rowRect) {
    const QFontMetrics metrics(retryFont());
    const int width = metrics.horizontalAdvance(L10n::text(QStringLiteral("重试"))) + 16;
    const int height = metrics.height() + 4;
    const int top = rowRect.top() + verticalInset + (titleLineHeight() - height) / 2;
    return {rowRect.right() - sideInset - width + 1, top, width, height};
}

void CaptureRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    // Needs the list model itself as the index's model; behind a proxy the cast gives null and the
    // row stays blank.
    const auto *model = qobject_cast<const CaptureListModel *>(index.model());
    if (!model) {
        return;
    }
    const CaptureItem &capture = model->captureAt(index.row());
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Selection wins over hover, so a selected row under the mouse gets one fill, not two.
    if (option.state & QStyle::State_Selected) {
        QColor selection = BriskletDesktopTheme::accent();
        selection.setAlphaF(0.22);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect.adjusted(4, 1, -4, -1)), 8, 8);
        painter->fillPath(path, selection);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = option.palette.color(QPalette::Text);
        hover.setAlphaF(0.05);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect.adjusted(4, 1, -4, -1)), 8, 8);
        painter->fillPath(path, hover);
    }

    const int left = rect.left() + sideInset;
    const int right = rect.right() - sideInset;
    const int lineTop = rect.top() + verticalInset;
    const int titleHeight = titleLineHeight();

    // First line: dot, text, then the retry button or the badge.
    painter->setPen(Qt::NoPen);
    painter->setBrush(CaptureStatusStyle::dotColor(capture.status));
    painter->drawEllipse(QRectF(left, lineTop + 5, 6, 6));

    // Becomes the left edge of the button or badge, which is where the title has to end.
    int trailing = right;
    if (capture.status == CaptureStatus::failed) {
        const QRect retry = retryRect(rect);
        QColor fill = BriskletDesktopTheme::accent();
        fill.setAlphaF(0.18);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(retry), retry.height() / 2.0, retry.height() / 2.0);
        painter->fillPath(capsule, fill);
        painter->setFont(retryFont());
        painter->setPen(BriskletDesktopTheme::accent());
        painter->drawText(retry, Qt::AlignCenter, L10n::text(QStringLiteral("重试")));
        trailing = retry.left();
    } else {
        const QSize badge = CaptureStatusStyle::badgeSize(capture.status);
        const QRect badgeRect(right - badge.width() + 1, lineTop + (titleHeight - badge.height()) / 2,
                              badge.width(), badge.height());
        CaptureStatusStyle::paintBadge(*painter, badgeRect, capture.status);
        trailing = badgeRect.left();
    }

    // Has to run before m_titleFont and m_captionFont are used below, since it brings them up to
    // date. The reference holds only until the next call, which may clear the cache.
    RowTexts &texts = rowTexts(capture);
    const QColor primary = option.palette.color(QPalette::Text);
    const QColor secondary = briskletSecondaryTextColor();
    painter->setPen(primary);
    // In a row from 0 to 299 whose button starts at 250, the title starts at 22 and gets 250 - 4 -
    // 22 = 224 pixels.
    const QRect titleRect(left + 12, lineTop, trailing - 4 - (left + 12), titleHeight);
    // Differs after a resize, when the button or badge changes width, or when rowTexts() has set
    // -1 for a new title.
    if (texts.titleWidth != titleRect.width()) {
        texts.titleLines = LineLimitedText(texts.title, m_titleFont, titleRect.width(), 1);
        texts.titleWidth = titleRect.width();
    }
    const LineLimitedText &title = texts.titleLines;
    title.draw(*painter,
               QPointF(titleRect.left(), titleRect.top() + (titleHeight - title.size().height()) / 2));

    // Second line: route summary and time.
    const int secondTop = lineTop + titleHeight + lineSpacing;
    const int captionHeight = captionLineHeight();
    painter->setFont(m_captionFont);
    painter->setPen(secondary);
    const int timeWidth = texts.timeWidth;
    painter->drawStaticText(QPointF(right + 1 - texts.timeLine.size().width(), secondTop), texts.timeLine);
    int routeLeft = left + 12;
    const QIcon branch = inboxSymbol(QStringLiteral("arrow.triangle.branch"), secondary);
    if (!branch.isNull()) {
        branch.paint(painter, QRect(routeLeft, secondTop + 1, captionHeight - 2, captionHeight - 2));
    }
    // Advances even when there is no icon, so the route texts of all rows start in the same
    // column.
    routeLeft += captionHeight + 2;
    const QRect routeRect(routeLeft, secondTop, right - timeWidth - 4 - routeLeft, captionHeight);
    // The route is elided to the room beside the time, so a new width calls for a new string as
    // well as a new layout.
    if (texts.routeWidth != routeRect.width()) {
        texts.routeShown =
            QFontMetrics(m_captionFont).elidedText(texts.route, Qt::ElideRight, routeRect.width());
        texts.routeLine = staticLine(texts.routeShown, m_captionFont);
        texts.routeWidth = routeRect.width();
    }
    if (texts.routeShown.contains(QLatin1Char('\n'))) {
        // A title with a line break is drawn the way the painter always drew it.
        painter->drawText(routeRect, Qt::AlignLeft, texts.routeShown);
    } else {
        painter->drawStaticText(routeRect.topLeft(), texts.routeLine);
    }
    painter->restore();
}

CaptureRowDelegate::RowTexts &CaptureRowDelegate::rowTexts(const CaptureItem &capture) const {
    const QFont title = titleFont();
    const QFont caption = captionFont();
    // Layouts made in another font are useless, so a font change drops them all. The check comes
    // before the lookup because clearing afterwards would leave the returned reference dangling;
    // it also means a full cache is dropped even if this capture is in it.
    if (title != m_titleFont || caption != m_captionFont || m_rowTexts.size() >= rowTextsKept) {
        m_rowTexts.clear();
        m_titleFont = title;
        m_captionFont = caption;
    }
    // Keyed by id, so an edited capture keeps its entry and the comparisons below remake only the
    // parts that changed.
    RowTexts &texts = m_rowTexts[capture.id];
    const QString titleText = CaptureTexts::rowTitle(capture.text);
    if (texts.titleWidth < 0 || texts.title != titleText) {
        texts.title = titleText;
        texts.titleWidth = -1;
    }
    const QString time = CaptureTexts::shortDateTime(capture.updatedAt);
    // Compares the formatted string, not updatedAt, so the same moment written differently is
    // noticed too. The empty check covers an entry that has just been created.
    if (texts.timeLine.text().isEmpty() || texts.time != time) {
        texts.time = time;
        texts.timeWidth = QFontMetrics(caption).horizontalAdvance(time);
        texts.timeLine = staticLine(time, caption);
        texts.routeWidth = -1; // the route gets the room the time leaves
    }
    const QString route = CaptureTexts::routeDescription(capture);
    // Only marks the layout as stale; eliding waits for paint(), which knows the room.
    if (texts.route != route) {
        texts.route = route;
        texts.routeWidth = -1;
    }
    return texts;
}
