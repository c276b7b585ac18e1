#include "agentbrowser/browser_widgets.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>

namespace BrowserWidgets {

QFrame *divider(bool vertical, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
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
    label->setTextFormat(Qt::PlainText);
    label->setFont(briskletFont(BriskletTextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, briskletSecondaryTextColor());
    label->setPalette(palette);
    return label;
}

QListWidget *rowList(QWidget *parent) {
    auto *list = new QListWidget(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSpacing(1);
    list->setMouseTracking(true);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

} // namespace BrowserWidgets
