/*
 * Shows a search field with previous, next and done buttons, and turns clicks and keys into
 * signals. It searches nothing itself: whoever listens reads the search text, does the search and
 * reports back through setFound, which colours the field. An event filter on the field makes
 * Return, Shift+Return and Escape raise the same signals as the buttons.
 */
#include "shell/editor_find_bar.h"

#include "design/button_text.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton *makeButton(const QString &text, QWidget *parent) {
    auto *button = new QToolButton(parent);
    setLiteralText(button, text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    // Clicking a button leaves the keyboard focus in the field, so typing can go on.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

EditorFindBar::EditorFindBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_previous(makeButton(L10n::text(QStringLiteral("上一个")), this))
    , m_next(makeButton(L10n::text(QStringLiteral("下一个")), this))
    , m_done(makeButton(L10n::text(QStringLiteral("完成")), this)) {
    setObjectName(QStringLiteral("editorFindBar"));
    setAutoFillBackground(true);
    m_field->setPlaceholderText(L10n::text(QStringLiteral("查找")));
    m_field->setAccessibleName(L10n::text(QStringLiteral("查找")));
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(4);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_done);

    // textEdited, unlike textChanged, stays silent when code sets the text.
    connect(m_field, &QLineEdit::textEdited, this, &EditorFindBar::searchTextEdited);
    connect(m_previous, &QToolButton::clicked, this, &EditorFindBar::findPreviousRequested);
    connect(m_next, &QToolButton::clicked, this, &EditorFindBar::findNextRequested);
    connect(m_done, &QToolButton::clicked, this, &EditorFindBar::closeRequested);
}

QString EditorFindBar::searchText() const {
    return m_field->text();
}

void EditorFindBar::setFound(bool found) {
    QPalette colours = m_field->palette();
    // Red needs both a failed search and some text: "abc" without a match turns red, an empty
    // field does not. The normal colour comes from the bar's own palette, since the field's may
    // still hold the red.
    colours.setColor(QPalette::Text, found || m_field->text().isEmpty() ? palette().color(QPalette::Text)
                                                                        : QColor(0xFF, 0x45, 0x3A));
    m_field->setPalette(colours);
}

bool EditorFindBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_field ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QWidget::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool isEscape = key->key() == Qt::Key_Escape;
    if (!isReturn && !isEscape) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's own Return and Escape shortcuts must not see these keys.
        event->accept();
        // Accepting the override makes Qt send the same key again as an ordinary KeyPress, which
        // comes back through this filter and raises the signal below.
        return true;
    }
    if (isEscape) {
        Q_EMIT closeRequested();
    } else if (key->modifiers() & Qt::ShiftModifier) {
        Q_EMIT findPreviousRequested();
    } else {
        Q_EMIT findNextRequested();
    }
    // Consumes the key, so the line edit does not handle it too and it does not travel on to the
    // parent widgets.
    return true;
}
