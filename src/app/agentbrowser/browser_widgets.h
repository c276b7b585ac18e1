#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

// Small pieces the browser's columns share.
namespace BrowserWidgets {

// A one-point line between columns or parts of a column.
QFrame *divider(bool vertical, QWidget *parent);
// A plain-text label in the caption style, secondary colour.
QLabel *captionLabel(const QString &text, QWidget *parent);

} // namespace BrowserWidgets
