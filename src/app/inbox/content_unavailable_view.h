#pragma once

#include <QWidget>

class QLabel;

// A centred symbol, title and description shown where there is nothing to list.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString &symbol, const QString &title, const QString &description,
                           QWidget *parent = nullptr);

    QString title() const;
    QString description() const;

private:
    QLabel *m_title;
    QLabel *m_description;
};
