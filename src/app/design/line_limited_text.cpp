#include "design/line_limited_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

const QChar ellipsis(0x2026);

// Lays out text whose line breaks are already line separators, wrapping at the width, or
// only at the breaks for lines already cut to fit; at most maximumLines lines when given.
enum class Wrap { atWidth, onlyAtBreaks };
void layOut(QTextLayout &layout, qreal width, Wrap wrap, int maximumLines = -1) {
    QTextOption option;
    option.setWrapMode(wrap == Wrap::atWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                             : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (int count = 0; maximumLines < 0 || count < maximumLines; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

QString withLineSeparators(QString text) {
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// The last shown line when text was left out: the rest of its paragraph, ending in "…", as
// much of it as fits.
QString cutLine(const QString &paragraphRest, const QFont &font, qreal width) {
    const QFontMetricsF metrics(font);
    QString shown = metrics.elidedText(paragraphRest.trimmed() + ellipsis, Qt::ElideRight, width);
    // No space between the last word and the "…".
    shown.chop(1);
    return shown.trimmed() + ellipsis;
}

} // namespace

LineLimitedText::LineLimitedText(const QString &text, const QFont &font, qreal width, int maximumLines)
    : m_font(font) {
    width = std::max<qreal>(width, 1);
    maximumLines = std::max(maximumLines, 1);
    const QString source = withLineSeparators(text);
    QTextLayout layout(source, font);
    layOut(layout, width, Wrap::atWidth, maximumLines);
    QStringList lines;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        QString piece = source.mid(line.textStart(), line.textLength());
        if (piece.endsWith(QChar::LineSeparator)) {
            piece.chop(1);
        }
        lines.append(piece);
    }
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    m_cut = last.isValid() && last.textStart() + last.textLength() < source.size();
    if (m_cut) {
        const QString rest = source.mid(last.textStart());
        lines.last() = cutLine(rest.left(rest.indexOf(QChar::LineSeparator)), font, width);
    }
    m_lineCount = int(lines.size());
    m_shown = lines.join(QLatin1Char('\n'));

    auto shown = std::make_shared<QTextLayout>(withLineSeparators(m_shown), font);
    // Keeps the shaped glyphs after the layout, for drawing.
    shown->setCacheEnabled(true);
    layOut(*shown, width, Wrap::onlyAtBreaks);
    qreal widest = 0;
    for (int index = 0; index < shown->lineCount(); ++index) {
        widest = std::max(widest, shown->lineAt(index).naturalTextWidth());
    }
    m_size = QSizeF(std::min(widest, width), shown->boundingRect().height());
    m_layout = std::move(shown);
}

void LineLimitedText::draw(QPainter &painter, QPointF topLeft) const {
    if (!m_layout) {
        return;
    }
    painter.save();
    painter.setFont(m_font);
    m_layout->draw(&painter, topLeft);
    painter.restore();
}

qreal measuredLineHeight(const QString &text, const QFont &font) {
    QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : withLineSeparators(text), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.height();
}
