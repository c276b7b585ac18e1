/*
 * Walks the visible descendants of a window and collects one line per layout problem. During the
 * walk each widget is compared with its parent, its layout's items with one another, and labels,
 * buttons and item views get a check of their own kind. Label and button checks also record where
 * their text lies in window coordinates. Those rectangles are compared in pairs once the walk is
 * over, because an overlap can involve widgets from quite different branches. Text is measured
 * independently of the widget's size hint where possible, so that a wrong hint does not hide a
 * cut.
 */
#include "text_fit_check.h"

#include "design/button_text.h"
#include "design/elided_label.h"
#include "design/line_limited_label.h"
#include "design/line_limited_text.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QtMath>

#include <algorithm>

namespace {

// Given as the width for text that does not wrap, so that the measured width is the text's own.
// The line limit beside it is high for the same reason: a measurement must not shorten the text it
// measures.
constexpr qreal unbounded = 1e6;
constexpr int manyLines = 1000;

// One painted text, recorded by remember() and read by checkOverlaps(). The widget is kept for the
// ancestor test, the name for the report.
struct ShownText {
    const QWidget *widget = nullptr;
    QRect rect; // in window coordinates, clipped to what is visible
    QString name;
};

QString describe(const QWidget *widget, const QString &text) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        name += QLatin1Char('#') + widget->objectName();
    }
    // Cut to 60 characters so that a long paragraph still gives a readable line, for example:
    // QLabel#title "Release checklist".
    return name + QStringLiteral(" \"") + text.left(60) + QLatin1Char('"');
}

// The text a widget shows, where it shows one.
QString shownTextOf(const QWidget *widget) {
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        return label->text();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        return shownText(button);
    }
    return QString();
}

// A widget named by its own text or, for one without, by the first text or accessible name
// of what it holds (a card by its editor).
QString textWithin(const QWidget *widget) {
    if (const QString own = shownTextOf(widget); !own.isEmpty()) {
        return own;
    }
    const auto children = widget->findChildren<const QWidget *>();
    for (const QWidget *child : children) {
        if (const QString text = shownTextOf(child); !text.isEmpty()) {
            return text;
        }
        if (!child->accessibleName().isEmpty()) {
            return child->accessibleName();
        }
    }
    return QString();
}

// What one layout places: each shown widget, and each stack of pages as the one rectangle its
// shown page fills; nested rows and columns are followed into.
struct Placed {
    const QWidget *widget = nullptr;
    QRect rect; // in the coordinates of the layout's widget
    // The cells it takes in a grid, where two parts laid in one cell overlay each other on purpose
    // (a hint over an editor).
    const QGridLayout *grid = nullptr;
    QRect cells;
};

bool sharesACell(const Placed &a, const Placed &b) {
    // The null test matters: two items from plain rows both have a null grid, and comparing the
    // pointers alone would call them cell mates. Cell ranges are intersected rather than compared,
    // so an item spanning two columns shares a cell with an item in either.
    return a.grid && a.grid == b.grid && a.cells.intersects(b.cells);
}

void collectPlaced(const QLayout *layout, const QWidget *window, QList<Placed> *placed) {
    // Items of nested layouts can be compared with those of the outer one because a nested layout
    // has no widget of its own: the geometries are all relative to the same parent widget. Spacers
    // are neither widget nor layout and fall through. An item nested inside a grid cell carries
    // the grid of its own inner layout, if that is one, not the outer grid.
    const auto *grid = qobject_cast<const QGridLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (const QWidget *widget = item->widget()) {
            if (widget->isVisibleTo(window)) {
                QRect cells;
                if (grid) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    grid->getItemPosition(i, &row, &column, &rows, &columns);
                    // Columns are x and rows are y: an item at row 1, column 0 that spans two
                    // columns becomes QRect(0, 1, 2, 1).
                    cells = QRect(column, row, columns, rows);
                }
                placed->append({widget, widget->geometry(), grid, cells});
            }
        } else if (const auto *stack = qobject_cast<const QStackedLayout *>(item->layout())) {
            if (const QWidget *page = stack->currentWidget(); page && page->isVisibleTo(window)) {
                placed->append({page, page->geometry(), nullptr, QRect()});
            }
        } else if (const QLayout *nested = item->layout()) {
            collectPlaced(nested, window, placed);
        }
    }
}

QString sizeText(QSize size) {
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

bool shortened(const QString &shown, const QString &whole) {
    const QChar ellipsis(0x2026);
    // Ellipses are counted, not just looked for, because a text may contain one of its own:
    // "Reading usage…" shown whole has one on both sides and passes, while "Release ch…" for
    // "Release checklist" has one against none.
    return shown.count(ellipsis) > whole.count(ellipsis);
}

// The room a label's text needs, laid out as the label lays it out.
QSize neededForLabel(const QLabel *label, const QRect &area, QString *drawn) {
    QString text = label->text();
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label)) {
        // An elided label is measured by what it draws, so shortening does not count as missing
        // room. The caller gets the same text through drawn and judges the shortening separately.
        text = elided->shownText();
    }
    *drawn = text;
    // Mirrors how QLabel decides for automatic text. Markup measured as plain text would count its
    // tags as letters.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        // A QTextDocument has a margin of its own by default, which would be added to the size and
        // report labels that fit.
        document.setDocumentMargin(0);
        document.setHtml(text);
        if (label->wordWrap()) {
            document.setTextWidth(area.width());
        }
        return QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
    }
    // An elided label is measured as unwrapped text even if its word wrap is on. For wrapping
    // labels the width is kept at 1 or more, since margins can leave a narrow label with an area
    // of zero or negative width.
    const bool wraps = label->wordWrap() && !qobject_cast<const ElidedLabel *>(label);
    const LineLimitedText lines(text, label->font(), wraps ? qreal(std::max(1, area.width())) : unbounded,
                                manyLines);
    // The small subtraction keeps rounding noise from costing a pixel: a width of 80.004 gives 80
    // rather than 81, while 80.3 still gives 81.
    return QSize(qCeil(lines.size().width() - 0.01), qCeil(lines.size().height() - 0.01));
}

QSize textSize(const QString &text, const QFont &font) {
    const LineLimitedText line(text, font, unbounded, manyLines);
    return QSize(qCeil(line.size().width() - 0.01), qCeil(line.size().height() - 0.01));
}

// The rectangle a push button draws its label in, and the room the label needs.
void pushButtonRoom(const QPushButton *button, const QSize &text, QRect *area, QSize *needed) {
    // Filled in by hand because QPushButton's own initStyleOption() is protected. The flags for a
    // flat button, a menu and auto default are passed on since a style may reserve room for them,
    // which shrinks the contents rectangle.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = shownText(button);
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    if (button->menu()) {
        option.features |= QStyleOptionButton::HasMenu;
    }
    if (button->autoDefault()) {
        option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    *area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    *needed = text;
    if (!button->icon().isNull()) {
        // Icon and text stand side by side with 4 px between them, so widths add up and the taller
        // one sets the height: a 50×16 text with a 20×20 icon needs 74×20.
        needed->rwidth() += button->iconSize().width() + 4;
        needed->setHeight(std::max(needed->height(), button->iconSize().height()));
    }
}

// Holds the findings of one run. Problems and recorded texts are appended and not cleared, so an
// instance serves for a single run().
class Checker {
public:
    Checker(QWidget *window, TextFitOptions options)
        : m_window(window)
        , m_options(options) {}

    QStringList run() {
        const auto widgets = m_window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // Asks whether the widget would be visible when the window is, which leaves out hidden
            // pages and everything inside them. Their geometry may be stale and would give false
            // problems.
            if (!widget->isVisibleTo(m_window)) {
                continue;
            }
            checkInsideParent(widget);
            checkLaidOut(widget);
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                checkLabel(label);
            } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                checkButton(button);
            } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
                checkRows(view);
            }
        }
        checkOverlaps();
        return m_problems;
    }

private:
    void note(const QWidget *widget, const QString &text, const QString &problem) {
        m_problems.append(describe(widget, text) + QStringLiteral(": ") + problem);
    }

    void remember(const QWidget *widget, const QRect &local, const QString &text) {
        // The visible region is already clipped by the parents, so a label half scrolled out of
        // view counts with its visible half, and one scrolled out entirely is dropped. Otherwise
        // scrolled content would seem to overlap whatever lies beside the scroll area.
        const QRect visible = local & widget->visibleRegion().boundingRect();
        if (visible.isEmpty()) {
            return;
        }
        m_shown.append({widget, QRect(widget->mapTo(m_window, visible.topLeft()), visible.size()),
                        describe(widget, text)});
    }

    // A widget reaching past its parent is cut off there, unless the parent is the part of a
    // scroll area that scrolls it into view.
    void checkInsideParent(const QWidget *widget) {
        const QWidget *parent = widget->parentWidget();
        // Separate windows are not clipped by their parent, and an empty widget has nothing to
        // cut.
        if (widget->isWindow() || !parent || widget->geometry().isEmpty()) {
            return;
        }
        // A scroll area's content is a child of its viewport, hence the step up to the
        // grandparent. Just that content is exempt; widgets deeper inside it are still compared
        // with their own parents.
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
            area && area->viewport() == parent) {
            return;
        }
        if (!parent->rect().contains(widget->geometry())) {
            note(widget, shownTextOf(widget),
                 QStringLiteral("cut off: at %1,%2 %3 in a parent of %4")
                     .arg(widget->x())
                     .arg(widget->y())
                     .arg(sizeText(widget->size()), sizeText(parent->size())));
        }
    }

    // What a layout places side by side or one above another never reaches over its
    // neighbours: given less room than its items need, a layout lays them over each other
    // (a row of buttons over the card above it).
    void checkLaidOut(const QWidget *widget) {
        const QLayout *layout = widget->layout();
        // The pages of a stacked layout share one rectangle by design.
        if (!layout || qobject_cast<const QStackedLayout *>(layout)) {
            return;
        }
        QList<Placed> placed;
        collectPlaced(layout, m_window, &placed);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                // Neighbours that merely touch share nothing: a part covering x 0 to 9 and the
                // next starting at x 10 have an empty intersection.
                const QRect shared = placed[i].rect & placed[j].rect;
                if (!shared.isEmpty() && !sharesACell(placed[i], placed[j])) {
                    note(placed[i].widget, textWithin(placed[i].widget),
                         QStringLiteral("laid over by %1 (%2 shared)")
                             .arg(describe(placed[j].widget, textWithin(placed[j].widget)),
                                  sizeText(shared.size())));
                }
            }
        }
    }

    void checkLabel(const QLabel *label) {
        if (label->text().isEmpty()) {
            return;
        }
        const int margin = label->margin();
        // QLabel's margin comes on top of the contents margins, so both are taken off before the
        // room is judged.
        const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        QString drawn;
        const QSize needed = neededForLabel(label, area, &drawn);
        if (needed.width() > area.width() || needed.height() > area.height()) {
            note(label, drawn,
                 QStringLiteral("needs %1, has %2").arg(sizeText(needed), sizeText(area.size())));
        }
        if (!m_options.elisionAllowed) {
            // A LineLimitedLabel keeps the whole text in fullText(), and its text() is what was
            // measured as drawn. Comparing text() with itself would find no shortening.
            const QString whole = qobject_cast<const LineLimitedLabel *>(label)
                                      ? qobject_cast<const LineLimitedLabel *>(label)->fullText()
                                      : label->text();
            if (shortened(drawn, whole)) {
                note(label, whole, QStringLiteral("shortened to \"%1\"").arg(drawn));
            }
        }
        // Records the place of the letters, not of the whole label, so that two labels may overlap
        // in their blank parts. A 50×16 text, left aligned and vertically centred in a 200×20
        // area, takes x 0 to 49 and y 2 to 17.
        remember(label,
                 QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                     needed.boundedTo(area.size()), area),
                 drawn);
    }

    void checkButton(const QAbstractButton *button) {
        const QString text = shownText(button);
        if (text.isEmpty()) {
            return;
        }
        // The text of an icon-only button is not painted, so it needs no room.
        if (const auto *tool = qobject_cast<const QToolButton *>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            return;
        }
        const QSize needed = textSize(text, button->font());
        QRect area = button->contentsRect();
        QSize room = needed;
        if (const auto *push = qobject_cast<const QPushButton *>(button)) {
            pushButtonRoom(push, needed, &area, &room);
        } else if (qobject_cast<const QToolButton *>(button) || qobject_cast<const QCheckBox *>(button) ||
                   qobject_cast<const QRadioButton *>(button)) {
            // These kinds draw an indicator, icon or padding beside the text, so the width is
            // judged by the size hint against the full button. The height is still the text's own
            // against the contents rectangle.
            room.setWidth(button->sizeHint().width());
            area.setWidth(button->width());
        }
        if (room.width() > area.width() || room.height() > area.height()) {
            note(button, text, QStringLiteral("needs %1, has %2").arg(sizeText(room), sizeText(area.size())));
        }
        remember(button,
                 QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, room.boundedTo(area.size()),
                                     area),
                 text);
    }

    // Paints each row of the view (those scrolled out of sight too) into a picture three rows high, the row
    // in the middle: anything painted above or below it lands on the neighbouring rows on screen.
    void checkRows(const QAbstractItemView *view) {
        const QAbstractItemModel *model = view->model();
        if (!model) {
            return;
        }
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            // Rows for which the view gives no valid rectangle are skipped. A valid one is at
            // least one pixel in each direction, so the picture below is not empty.
            const QRect rect = view->visualRect(index);
            if (!rect.isValid()) {
                continue;
            }
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            option.widget = view;
            option.font = view->font();
            // Moves the row to the middle third of the picture, whatever its place in the view: a
            // row 20 px high is painted at y 20 to 39 of 60.
            option.rect = QRect(0, rect.height(), rect.width(), rect.height());
            option.state |= QStyle::State_Enabled;
            QImage picture(rect.width(), 3 * rect.height(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixels are read.
                QPainter painter(&picture);
                view->itemDelegateForIndex(index)->paint(&painter, option, index);
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            for (int y = 0; y < picture.height(); ++y) {
                if (y == rect.height()) {
                    y = 2 * rect.height() - 1;
                    continue;
                }
                const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                if (std::any_of(line, line + picture.width(), [](QRgb pixel) { return qAlpha(pixel) > 0; })) {
                    note(view, text,
                         QStringLiteral("row %1 (%2 high) paints %3 px outside itself")
                             .arg(row)
                             .arg(rect.height())
                             .arg(y < rect.height() ? rect.height() - y : y - 2 * rect.height() + 1));
                    break;
                }
            }
        }
    }

    void checkOverlaps() {
        for (qsizetype i = 0; i < m_shown.size(); ++i) {
            for (qsizetype j = i + 1; j < m_shown.size(); ++j) {
                const ShownText &a = m_shown[i];
                const ShownText &b = m_shown[j];
                // A text inside another text's widget, such as a label placed in a button, is part
                // of it and not a collision.
                if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) {
                    continue;
                }
                if (a.rect.intersects(b.rect)) {
                    m_problems.append(a.name + QStringLiteral(" overlaps ") + b.name);
                }
            }
        }
    }

    QWidget *m_window;
    TextFitOptions m_options;
    QStringList m_problems;
    QList<ShownText> m_shown;
};

} // namespace

QStringList textFitProblems(QWidget *window, const TextFitOptions &options) {
    // A new Checker per call lets a caller check the same window again after a resize without
    // getting the earlier problems back.
    return Checker(window, options).run();
}
