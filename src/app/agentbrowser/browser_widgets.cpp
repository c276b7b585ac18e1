/*
 * Builds the divider lines and caption labels the columns use; the parent owns each widget
 * returned.
 */
#include "agentbrowser/browser_widgets.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"

#include <QFrame>
#include <QLabel>

namespace BrowserWidgets {

QFrame *divider(bool vertical, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    // The line is just the widget's own background: the Mid colour is put into the Window role,
    // which auto-fill paints.
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Mid));
    line->setPalette(palette);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

QLabel *captionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Without this a text holding tags could be taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(briskletFont(BriskletTextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    label->setPalette(palette);
    return label;
}

} // namespace BrowserWidgets
