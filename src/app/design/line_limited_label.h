#pragma once

#include <QLabel>

// A label of at most a number of lines: its text laid out with its own line breaks at the
// label's width, the last line ending in "…" when anything is left out. Unlike a wrapping
// label with a capped height, nothing is clipped through the middle of a line. The shown
// lines stay selectable; fullText() keeps the whole text.
class LineLimitedLabel : public QLabel {
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maximumLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The room the text has inside a label of the given width.
    int textWidth(int width) const;
    void showLines();

    int m_maximumLines;
    QString m_fullText;
};
