/*
 * Builds a tool button whose face is two labels laid over it, a role name and the selected task's
 * title, and whose popup menu lists the tasks to choose from or pin. The constructor sets up the
 * face and an empty menu; update() then fills both from the values it is given and can be called
 * again whenever they change. A menu click changes nothing here: it calls onSelect or
 * onTogglePinned, and the new state shows once the owner calls update() again. Both update() and
 * resizeEvent() go through showSelection(), which cuts m_selectionText to the room left on the
 * face.
 */
#include "capture/thread_context_picker.h"

#include "capture/work_context_display.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/line_limited_text.h"
#include "design/menu_clearing.h"
#include "design/menu_text.h"
#include "design/symbol_icon.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QtMath>

#include <algorithm>

namespace {

QString titleWithAvailability(const WorkContextItem &item) {
    return item.isAvailable ? item.title : item.title + L10n::text(QStringLiteral(" · 已失效"));
}

} // namespace

ThreadContextPicker::ThreadContextPicker(const QString &label, QWidget *parent)
    : QToolButton(parent)
    , m_label(label)
    , m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(m_menu);
    // Scaled with the desktop's text: at a 16-pixel default font 150 becomes 185 (150 × 16 / 13,
    // rounded).
    setFixedWidth(briskletScaled(150));
    setStyleSheet(
        QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_roleLabel = new QLabel(label);
    m_roleLabel->setFont(briskletSystemFont(10));
    useSecondaryTextColor(m_roleLabel);
    m_selectionLabel = new QLabel;
    m_selectionLabel->setObjectName(QStringLiteral("pickerSelection"));
    m_selectionLabel->setTextFormat(Qt::PlainText); // a title such as "<div> spacing" is not markup
    m_selectionLabel->setFont(briskletSystemFont(10, QFont::Medium));
    // With the horizontal hint ignored, a long title takes the width the layout gives it instead
    // of asking for more.
    m_selectionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QLabel *child : {m_roleLabel, m_selectionLabel}) {
        // The labels cover the button, so mouse events have to pass through them for a click to
        // open the menu.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(child);
    }
    // Index 1 is the selection label: it takes the width the role label leaves.
    layout->setStretch(1, 1);
    // A tool button sizes itself by its icon, not by the labels laid over it: it stands as
    // tall as a line of either script in the labels' fonts (Chinese is drawn taller).
    const QString sample = QStringLiteral("Agy 中文");
    setMinimumHeight(qCeil(std::max(measuredLineHeight(label + sample, m_roleLabel->font()),
                                    measuredLineHeight(sample, m_selectionLabel->font()))));
}

ThreadContextPicker::~ThreadContextPicker() = default;

QString ThreadContextPicker::selectionText() const {
    return m_selectionText;
}

void ThreadContextPicker::resizeEvent(QResizeEvent *event) {
    QToolButton::resizeEvent(event);
    showSelection();
}

void ThreadContextPicker::showSelection() {
    // A label clips a long title mid-letter; the face is a fixed width, so the room is known
    // before the first layout.
    const int room = width() - m_roleLabel->sizeHint().width() - layout()->spacing();
    // With a width of 150, a role label 30 wide and the spacing of 4, the title gets 116 pixels.
    // The lower bound of 0 covers a role label wider than the face.
    m_selectionLabel->setText(
        LineLimitedText(m_selectionText, m_selectionLabel->font(), std::max(room, 0), 1).shownText());
}

// This name hides QWidget::update() in this class, so a plain repaint has to be asked for as
// QWidget::update().
void ThreadContextPicker::update(const std::optional<WorkContextItem> &selected,
                                 const QList<WorkContextItem> &contexts, bool isDisabled) {
    m_selectionText =
        selected ? titleWithAvailability(*selected) : L10n::text(QStringLiteral("选择 Codex 任务"));
    showSelection();
    if (selected && selected->projectDirectory) {
        setToolTip(*selected->projectDirectory);
    } else {
        setToolTip(L10n::text(QStringLiteral("选择任务")) + QStringLiteral(" · ") + m_label);
    }
    setAccessibleName(m_label + QStringLiteral(" · ") + L10n::text(QStringLiteral("任务")));
    // The full-width comma stays in English too.
    setAccessibleDescription(selected ? titleWithAvailability(*selected) + QString(QChar(0xFF0C)) +
                                            selectionMetadata(*selected)
                                      : L10n::text(QStringLiteral("未选择")));
    setEnabled(!isDisabled);

    clearMenu(m_menu); // the pin submenu of the last update goes with its entries
    if (contexts.isEmpty()) {
        QAction *none = m_menu->addAction(L10n::text(QStringLiteral("暂无可用任务")));
        none->setEnabled(false);
        // An empty list ends here, leaving one disabled entry and no pin submenu.
        return;
    }
    for (const WorkContextItem &item : contexts) {
        QAction *action = m_menu->addAction(literalMenuText(menuDisplayTitle(item)));
        // The warning sign takes precedence over the pin when a pinned task is unavailable; the
        // "pinned" property still records the pin.
        if (!item.isAvailable) {
            action->setIcon(symbolIcon(u"exclamationmark.triangle"));
        } else if (item.isPinned) {
            action->setIcon(symbolIcon(u"pin.fill"));
        }
        action->setProperty("pinned", item.isPinned);
        // Only the selected task's entry is checkable, so the others have no check state to toggle
        // when clicked.
        action->setCheckable(selected && selected->id == item.id);
        action->setChecked(selected && selected->id == item.id);
        action->setEnabled(item.isAvailable);
        // The lambda runs long after the loop's reference has ended, so it keeps its own copy of
        // the id. The callback is looked up at click time and may be set after the menu was built.
        const QString id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (onSelect) {
                onSelect(id);
            }
        });
    }
    m_menu->addSeparator();
    QMenu *pins = m_menu->addMenu(L10n::text(QStringLiteral("管理置顶")));
    pins->setObjectName(QStringLiteral("pickerPinMenu"));
    // Unavailable tasks stay enabled in this submenu, unlike above, so they can still be unpinned.
    for (const WorkContextItem &item : contexts) {
        const QString verb =
            item.isPinned ? L10n::text(QStringLiteral("取消置顶")) : L10n::text(QStringLiteral("置顶"));
        QAction *action = pins->addAction(symbolIcon(item.isPinned ? u"pin.slash" : u"pin"),
                                          literalMenuText(verb + QLatin1Char(' ') + menuDisplayTitle(item)));
        // The callback receives the item as it was when the menu was built, so its isPinned is the
        // state before the toggle.
        connect(action, &QAction::triggered, this, [this, item] {
            if (onTogglePinned) {
                onTogglePinned(item);
            }
        });
    }
}
