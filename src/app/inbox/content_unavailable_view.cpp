/*
 * Stacks a symbol, a title and a description in one centred column, all laid out in the
 * constructor. The two getters read straight from the labels, so there is no second copy of the
 * texts to keep in step.
 */
#include "inbox/content_unavailable_view.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "inbox/inbox_symbols.h"

#include <QLabel>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(const QString &symbol, const QString &title,
                                               const QString &description, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_description(new QLabel(description, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    // This stretch and the one at the end share the spare height, which keeps the column in the
    // vertical middle.
    layout->addStretch();
    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    const QIcon image = inboxSymbol(symbol, inboxSecondaryColor());
    // A symbol without a picture leaves an empty label in the layout, and the texts still show.
    if (!image.isNull()) {
        icon->setPixmap(image.pixmap(36, 36));
    }
    icon->setAccessibleName(QString());
    layout->addWidget(icon);
    m_title->setFont(briskletSystemFont(17, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    useSecondaryTextColor(m_description);
    layout->addWidget(m_description);
    layout->addStretch();
}

QString ContentUnavailableView::title() const {
    return m_title->text();
}

QString ContentUnavailableView::description() const {
    return m_description->text();
}
