/*
 * Gives the program one clipboard access point that can be swapped. standard returns what
 * setStandard installed, or else a shared object over QClipboard, whose two write methods read the
 * clipboard back before they report success.
 */
#include "platform/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Not owned: whoever installs it keeps it alive until another one or nullptr is installed.
Pasteboard *installedPasteboard = nullptr;

} // namespace

Pasteboard::~Pasteboard() = default;

Pasteboard &Pasteboard::standard() {
    if (installedPasteboard) {
        return *installedPasteboard;
    }
    static ClipboardPasteboard clipboard;
    return clipboard;
}

void Pasteboard::setStandard(Pasteboard *pasteboard) {
    installedPasteboard = pasteboard;
}

std::optional<QList<PasteboardItem>> ClipboardPasteboard::items() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return std::nullopt;
    }
    QList<PasteboardItem> result;
    // Missing data gives an empty list rather than nullopt, so an empty clipboard differs from an
    // unreachable one.
    if (const QMimeData *data = clipboard->mimeData()) {
        const QStringList formats = data->formats();
        for (const QString &format : formats) {
            result.append({format, data->data(format)});
        }
    }
    return result;
}

void ClipboardPasteboard::clear() {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
    }
}

bool ClipboardPasteboard::writeString(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text);
    // Reading back tells whether the selection was taken (X11 can refuse ownership).
    return clipboard->text() == text;
}

bool ClipboardPasteboard::writeItems(const QList<PasteboardItem> &items) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    auto *data = new QMimeData; // the clipboard takes ownership
    for (const PasteboardItem &item : items) {
        data->setData(item.format, item.data);
    }
    clipboard->setMimeData(data);
    const QMimeData *written = clipboard->mimeData();
    if (!written) {
        return false;
    }
    // Extra formats on the clipboard do not matter. Two items with the same format but different
    // bytes give false, because the later setData replaced the earlier one.
    for (const PasteboardItem &item : items) {
        if (written->data(item.format) != item.data) {
            return false;
        }
    }
    return true;
}
