#pragma once

#include "store/codex_usage_snapshot.h"

#include <QFrame>

#include <functional>
#include <optional>

class QVBoxLayout;

// The small popup that shows the Codex account's usage windows as rings.
class UsagePopover : public QFrame {
    Q_OBJECT

public:
    explicit UsagePopover(std::function<void()> openCodexApp, QWidget *parent = nullptr);

    // Rebuilds the content from the last snapshot and the loading flag.
    void setUsage(const std::optional<CodexUsageSnapshot> &usage, bool loading);

    // The title of one window and the text beside its ring.
    static QString windowTitle(const CodexUsageWindow &window);
    static QString valueText(const CodexUsageWindow &window);

    // What the popover shows now, top to bottom (for tests and accessibility).
    QStringList shownTexts() const;

private:
    std::function<void()> m_openCodexApp;
    QVBoxLayout *m_layout;
};
