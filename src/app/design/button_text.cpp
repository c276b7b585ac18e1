#include "design/button_text.h"

#include "design/menu_text.h"

#include <QAbstractButton>

void setLiteralText(QAbstractButton *button, const QString &text) {
    button->setText(literalMenuText(text));
}

QString shownText(const QAbstractButton *button) {
    const QString text = button->text();
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark before another character is dropped; a last "&" has nothing to mark.
        if (text.at(i) == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown.append(text.at(i));
    }
    return shown;
}
