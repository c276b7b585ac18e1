#pragma once

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

// Text laid out at a width with its own line breaks kept, cut to a number of lines. The
// last line ends in "…" when anything was left out. Heights come from the fonts that draw
// each line, so a line of Chinese (drawn by a taller fallback font) gets its real height.
class LineLimitedText {
public:
    LineLimitedText() = default;
    LineLimitedText(const QString &text, const QFont &font, qreal width, int maximumLines);

    // The shown lines joined by "\n".
    const QString &shownText() const { return m_shown; }
    int lineCount() const { return m_lineCount; }
    bool isCut() const { return m_cut; }
    // The height of the shown lines and the width of the widest.
    QSizeF size() const { return m_size; }

    // Draws the lines from the top-left corner in the painter's pen.
    void draw(QPainter &painter, QPointF topLeft) const;

private:
    QString m_shown;
    QFont m_font;
    // The shown lines as measured, kept so that drawing them again shapes nothing.
    std::shared_ptr<const QTextLayout> m_layout;
    int m_lineCount = 0;
    bool m_cut = false;
    QSizeF m_size;
};

// The height of one line of the text as its fonts draw it; an empty text measures as one
// line of the font itself.
qreal measuredLineHeight(const QString &text, const QFont &font);
