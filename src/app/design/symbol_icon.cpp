/*
 * Maps symbol names to themed icons through one constant table and prepares the icon theme they
 * come from. A lookup goes from symbol to icon name to QIcon, and a failure at either stage ends
 * in a null icon, which callers answer with a text mark or pass on. Tinting adds a look at the
 * rendered pixels to decide whether recolouring is possible. The theme installation changes
 * QIcon's global search paths and theme names, so it has to run before icons are looked up for its
 * theme to count.
 */
#include "design/symbol_icon.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Names from the breeze theme, a dependency; most are also freedesktop standard names.
constexpr std::array<SymbolIconEntry, 49> table{{
    {"archivebox.fill", "archive-insert"},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.circle", "download"},
    {"arrow.right", "go-next"},
    {"arrow.triangle.branch", "vcs-branch"},
    {"arrow.up", "go-up"},
    {"chart.bar", "office-chart-bar"},
    {"checkmark", "dialog-ok"},
    {"checkmark.circle.fill", "dialog-ok-apply"},
    {"chevron.left", "go-previous"},
    {"circle.fill", "media-record"},
    {"clock.arrow.circlepath", "view-history"},
    {"doc.on.clipboard", "edit-paste"},
    {"envelope", "mail-message"},
    {"exclamationmark.circle.fill", "dialog-error"},
    {"exclamationmark.triangle", "data-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"flask", "applications-science"},
    {"gearshape", "configure"},
    {"icloud", "cloudstatus"},
    {"info.circle.fill", "dialog-information"},
    {"iphone", "smartphone"},
    {"lightbulb", "help-hint"},
    {"line.3.horizontal.decrease.circle", "view-filter"},
    {"lock", "object-locked"},
    {"macbook.and.iphone", "computer-laptop"},
    {"magnifyingglass", "edit-find"},
    {"pencil", "document-edit"},
    {"person.2", "system-users"},
    {"pin", "window-pin"},
    {"pin.fill", "pin"},
    {"pin.slash", "window-unpin"},
    {"puzzlepiece", "plugins"},
    {"questionmark.circle.fill", "dialog-question"},
    {"rectangle.3.group", "document-new-from-template"},
    {"rectangle.bottomthird.inset.filled", "view-split-top-bottom"},
    {"rectangle.on.rectangle", "window-duplicate"},
    {"rectangle.split.3x1", "view-file-columns"},
    {"sidebar.left", "sidebar-expand-left"},
    {"sparkles", "tools-wizard"},
    {"square.and.pencil", "document-new"},
    {"square.stack.3d.up", "document-multiple"},
    {"star", "rating-unrated"},
    {"star.fill", "rating"},
    {"tray", "mail-folder-inbox"},
    {"tray.and.arrow.down", "document-save"},
    {"tray.full", "mail-folder-inbox"},
    {"xmark", "window-close"},
    {"xmark.circle.fill", "edit-clear"},
}};

// A theme counts as present when one of the search paths holds its index.theme, so the answer
// depends on the paths set at the time of the call.
bool themeExists(const QString &name) {
    const QStringList paths = QIcon::themeSearchPaths();
    return std::any_of(paths.begin(), paths.end(), [&](const QString &path) {
        return QFileInfo::exists(QDir(path).filePath(name + QStringLiteral("/index.theme")));
    });
}

} // namespace

// The span refers to the static table and stays valid for the whole run.
std::span<const SymbolIconEntry> symbolIconTable() {
    return table;
}

// Compares the whole name, case included: "pin" does not match "pin.fill".
std::optional<QString> freedesktopIconName(QStringView symbol) {
    for (const SymbolIconEntry &entry : table) {
        if (symbol == QLatin1String(entry.symbol)) {
            return QString::fromLatin1(entry.iconName);
        }
    }
    return std::nullopt;
}

QIcon symbolIcon(QStringView symbol) {
    const std::optional<QString> name = freedesktopIconName(symbol);
    return name ? QIcon::fromTheme(*name) : QIcon();
}

void setSymbolIconOrMark(QAbstractButton &button, QStringView symbol, const QString &mark) {
    const QIcon icon = symbolIcon(symbol);
    button.setIcon(icon);
    if (icon.isNull()) {
        // The text is touched only in this case; a button that gets its icon keeps whatever text
        // it had.
        button.setText(mark);
    }
}

bool isOneColourGlyph(const QImage &image) {
    // Without premultiplied alpha a half-transparent pixel shows its real colour. Premultiplied,
    // white at alpha 160 would read as 160 per channel and seem 95 away from opaque white.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    std::optional<QColor> first;
    for (int y = 0; y < straight.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x) {
            // Edge pixels carry too little colour to judge.
            if (qAlpha(line[x]) < 160) {
                continue;
            }
            const QColor colour = QColor::fromRgb(line[x]);
            if (!first) {
                // Each pixel is compared with the first one judged, not with its neighbour, so a
                // slow gradient cannot creep past the limit of 24 per channel.
                first = colour;
            } else if (std::abs(colour.red() - first->red()) > 24 ||
                       std::abs(colour.green() - first->green()) > 24 ||
                       std::abs(colour.blue() - first->blue()) > 24) {
                return false;
            }
        }
    }
    // An image without a single pixel of alpha 160 or more also ends here and counts as one
    // colour.
    return true;
}

QIcon tintedSymbolIcon(QStringView symbol, const QColor &color, int pixelSize) {
    const QIcon icon = symbolIcon(symbol);
    if (icon.isNull()) {
        return icon;
    }
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Rendered for the screen's pixel ratio: size 16 at ratio 2 asks for 32 device pixels.
    QPixmap pixmap = icon.pixmap(QSize(pixelSize, pixelSize), ratio);
    // A coloured emblem (a glyph drawn on a filled shape) would become a solid blot: it keeps
    // its own colours.
    if (!isOneColourGlyph(pixmap.toImage())) {
        return QIcon(pixmap);
    }
    {
        // Keep the glyph's coverage, replace its colours.
        QPainter painter(&pixmap);
        // SourceIn multiplies the fill by the alpha already there, so transparent parts stay
        // transparent and smooth edges stay smooth.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    }
    // The painter's block has closed, so drawing is finished before the icon takes the pixmap.
    return QIcon(pixmap);
}

void installSymbolIconTheme() {
    // Platforms without a desktop theme (offscreen, bare Xvfb) search only the
    // resources; the XDG data folders are where the theme packages install.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &folder : dataFolders) {
        const QString icons = QDir(folder).filePath(QStringLiteral("icons"));
        // Found folders go behind the existing paths, which keep their precedence; those already
        // listed or absent are skipped.
        if (!paths.contains(icons) && QFileInfo(icons).isDir()) {
            paths.append(icons);
        }
    }
    // Must come before themeExists(), which reads these paths.
    QIcon::setThemeSearchPaths(paths);

    const QString dark = QStringLiteral("breeze-dark");
    if (themeExists(dark)) {
        QIcon::setThemeName(dark);
    }
    // Set even when the theme was not found above; then the current theme keeps its name, and this
    // one is asked only for icons it lacks.
    QIcon::setFallbackThemeName(dark);
}
