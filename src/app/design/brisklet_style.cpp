/*
 * Turns the colour tokens of the dark look into a QPalette and applies the look to the whole
 * application. applyBriskletStyle() installs the style, palette, tooltip colours, icon theme and
 * key handling in one go. Widgets that need the secondary colour get it one at a time through
 * useSecondaryTextColor(), since it has no palette role of its own.
 */
#include "design/brisklet_style.h"

#include "design/brisklet_tokens.h"
#include "design/button_padding_style.h"
#include "design/color_from_hex.h"
#include "design/return_presses_buttons.h"
#include "design/symbol_icon.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

QPalette briskletPalette() {
    const BriskletTokens &tokens = BriskletTokens::airyDark;
    const QColor canvas = colorFromHex(tokens.canvas);
    const QColor surface = colorFromHex(tokens.surface);
    const QColor raised = colorFromHex(tokens.surfaceRaised);
    const QColor border = colorFromHex(tokens.border);
    const QColor primary = colorFromHex(tokens.textPrimary);
    const QColor tertiary = colorFromHex(tokens.textTertiary);
    const QColor accent = colorFromHex(tokens.accent);

    // Setting a role without naming a group writes it for the active, inactive and disabled groups
    // alike.
    QPalette palette;
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, raised);
    palette.setColor(QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::ToolTipText, primary);
    palette.setColor(QPalette::PlaceholderText, tertiary);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::Button, raised);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::BrightText, colorFromHex(tokens.failure));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, primary);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    // Fusion draws frames and bevels from these.
    palette.setColor(QPalette::Light, border.lighter(140));
    palette.setColor(QPalette::Midlight, border.lighter(120));
    palette.setColor(QPalette::Mid, border);
    // The dark edge derives from the canvas rather than the border colour, so it lies below the
    // window background in brightness.
    palette.setColor(QPalette::Dark, canvas.darker(130));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));

    // These overrides must follow the general assignments above, which would otherwise overwrite
    // the disabled group again.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, tertiary);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, border);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, tertiary);
    return palette;
}

QColor briskletSecondaryTextColor() {
    return colorFromHex(BriskletTokens::airyDark.textSecondary);
}

QColor briskletTertiaryTextColor() {
    return colorFromHex(BriskletTokens::airyDark.textTertiary);
}

void useSecondaryTextColor(QWidget *widget) {
    // Starting from the widget's current palette keeps its other colours. The disabled group is
    // left out of the loop, so a disabled label still looks disabled.
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, briskletSecondaryTextColor());
        // Both text roles are set, since a widget may draw with either one.
        palette.setColor(group, QPalette::Text, briskletSecondaryTextColor());
    }
    widget->setPalette(palette);
    widget->setForegroundRole(QPalette::WindowText);
}

void applyBriskletStyle(QApplication &application) {
    // The factory returns null for a style it does not have; the application then keeps its
    // current style and still gets the palette and the rest.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // QApplication takes ownership of the style passed to it.
        application.setStyle(new ButtonPaddingStyle(fusion));
    }
    const QPalette palette = briskletPalette();
    application.setPalette(palette);
    // Tooltips keep a palette of their own, so the application's is handed to them separately.
    QToolTip::setPalette(palette);
    installSymbolIconTheme();
    letReturnPressButtons(application);
}
