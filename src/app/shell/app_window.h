#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

// How one of the application's ordinary windows is built.
struct AppWindowSpec {
    QString objectName;
    QSize contentSize;
    QString title;
    std::optional<QSize> minimumSize;
    // Where the frame is remembered between runs; none keeps no frame.
    std::optional<QString> autosaveName;
    bool miniaturizable = true;
    // False: the window keeps its content size, with no maximise button.
    bool resizable = true;
    // The close button only hides the window (the inbox).
    bool closeHides = false;
    // Above other applications' windows from its first mapping on.
    bool floating = false;
};

// A top-level window that is kept when closed, so showing it again brings
// back the same window with the same view state.
class AppWindow : public QWidget {
    Q_OBJECT

public:
    explicit AppWindow(const AppWindowSpec &spec, QWidget *parent = nullptr);
    ~AppWindow() override;

    // Puts the root view in, filling the window.
    void setRootView(QWidget *view);
    QWidget *rootView() const { return m_rootView; }

    // The settings key of an autosave name.
    static QString frameKey(const QString &autosaveName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool restoreFrame();
    void saveFrameSoon();
    void saveFrame();

    AppWindowSpec m_spec;
    QWidget *m_rootView = nullptr;
    QTimer *m_saveTimer = nullptr;
};
