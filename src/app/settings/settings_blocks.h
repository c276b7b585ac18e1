#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// One block of a settings page: a small title, a rounded box holding the rows and an
// optional footnote below the box. Titles and footnotes are translation keys unless
// `translate` is false (fixed texts such as "Codex").
class SettingsGroup : public QWidget {
    Q_OBJECT

public:
    SettingsGroup(const QString &title, const std::optional<QString> &footnote = std::nullopt,
                  bool translate = true, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    void addLayout(QLayout *layout);
    QLabel *titleLabel() const { return m_title; }
    QLabel *footnoteLabel() const { return m_footnote; }
    QWidget *box() const { return m_box; }

private:
    QLabel *m_title;
    QLabel *m_footnote = nullptr;
    QFrame *m_box;
    QVBoxLayout *m_content;
};

// One row of a group: the title at the leading end, the control or value at the
// trailing end, at least 30 high, and a divider below, the last row's included.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    SettingsRow(const QString &titleKey, QWidget *trailing, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QWidget *trailing() const { return m_trailing; }

private:
    QLabel *m_title;
    QWidget *m_trailing;
};

// Small pieces the pages share.
namespace SettingsParts {

// A label in the secondary text colour at the given size; monospaced when asked.
QLabel *secondaryLabel(qreal pixelSize, bool monospaced = false);
QLabel *label(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// A filled circle 6 across; setDotColor changes its colour.
QWidget *dot(const QColor &color);
void setDotColor(QWidget *dot, const QColor &color);
// A small capsule badge with 9-pixel text.
QLabel *badge(const QColor &text, const QColor &fill);
// A row of widgets with the given spacing, laid out leading to trailing.
QHBoxLayout *row(int spacing);
// The accent-filled style of prominent buttons.
void makeProminent(QPushButton *button);

} // namespace SettingsParts
