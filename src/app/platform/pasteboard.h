#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One representation of the pasteboard's contents.
struct PasteboardItem {
    QString format; // MIME type
    QByteArray data;

    bool operator==(const PasteboardItem &) const = default;
};

// The general pasteboard (the desktop's clipboard).
class Pasteboard {
public:
    virtual ~Pasteboard();

    // The current contents; none when they cannot be read, empty when there are none.
    virtual std::optional<QList<PasteboardItem>> items() = 0;
    virtual void clear() = 0;
    // Replaces the contents by the text; false when it did not take.
    virtual bool writeString(const QString &text) = 0;
    virtual bool writeItems(const QList<PasteboardItem> &items) = 0;

    // The process-wide pasteboard; tests install a fake with setStandard.
    static Pasteboard &standard();
    // Does not take ownership; nullptr restores the clipboard.
    static void setStandard(Pasteboard *pasteboard);
};

// The pasteboard over QClipboard.
class ClipboardPasteboard : public Pasteboard {
public:
    std::optional<QList<PasteboardItem>> items() override;
    void clear() override;
    bool writeString(const QString &text) override;
    bool writeItems(const QList<PasteboardItem> &items) override;
};
