#pragma once

#include <QWidget>

class QVBoxLayout;

// A page of the settings window: a column of groups, 18 apart. The window makes a
// page when its section is chosen and drops it when another one is.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget *parent = nullptr);

    // The page came on screen (its section was chosen, or the window was shown again).
    virtual void appear() {}
    // The interface language changed; texts kept as keys are already redrawn.
    virtual void languageChanged() {}

protected:
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};
