/*
 * Lays out a sidebar of section rows beside a scrolling column that holds a header and one page at
 * a time. A click on a row or a launch argument goes through selectSection(), which has
 * installPage() replace the page, set the header and restyle the rows. A page is told to appear()
 * either by installPage(), when the view is already on screen, or by showEvent(). A change of the
 * language preference redraws the keyed texts first and then lets the page do its own part. The
 * constructor must build the sidebar and the header before the first installPage(), which writes
 * to both.
 */
#include "settings/settings_view.h"

#include "design/brisklet_fonts.h"
#include "design/brisklet_style.h"
#include "design/brisklet_tokens.h"
#include "design/button_list_keys.h"
#include "design/color_from_hex.h"
#include "design/focus_ring.h"
#include "design/line_limited_text.h"
#include "design/symbol_icon.h"
#include "design/window_room.h"
#include "l10n/l10n.h"
#include "platform/bundle_info.h"
#include "platform/user_defaults.h"
#include "settings/agents_settings_page.h"
#include "settings/feedback_settings_page.h"
#include "settings/general_settings_page.h"
#include "settings/integrations_settings_page.h"
#include "settings/lab_settings_page.h"
#include "settings/panel_settings_page.h"
#include "settings/remote_settings_page.h"
#include "settings/settings_blocks.h"
#include "settings/settings_page.h"
#include "settings/settings_text.h"
#include "settings/sync_settings_page.h"
#include "settings/updates_settings_page.h"
#include "settings/usage_settings_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace {

// Above and below a sidebar row's title.
constexpr int sidebarRowPadding = 6;

// One height for every row, whatever script its title is in: the taller of a Latin line with
// descenders and a Chinese line (drawn by a taller fallback font), with the row's padding.
int sidebarRowHeight(const QFont &font) {
    // Rounded up so that a fractional line height is not cut: a measured 16.3 gives 17 + 2 * 6 =
    // 29.
    return qCeil(measuredLineHeight(QStringLiteral("Agy 集成"), font)) + 2 * sidebarRowPadding;
}

} // namespace

// The section is read from m_services.arguments because the parameter has already been moved from.
// This relies on m_services being declared before m_section, since members are initialised in
// declaration order.
SettingsView::SettingsView(SettingsServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_section(initialSettingsSection(m_services.arguments)) {
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(fittedWindowSize(briskletScaled(QSize(760, 520))));
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildSidebar());
    auto *divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(colorFromHex(BriskletTokens::airyDark.border).name()));
    root->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsPageArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own: Tab goes from the sidebar to the page's controls, and the area
    // scrolls to each of them. A click on the page still lets the keys scroll it.
    scroll->setFocusPolicy(Qt::ClickFocus);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto *content = new QWidget();
    m_pageColumn = new QVBoxLayout(content);
    m_pageColumn->setContentsMargins(24, 24, 24, 24);
    m_pageColumn->setSpacing(18);
    auto *header = new QVBoxLayout();
    header->setSpacing(4);
    m_headerTitle = SettingsParts::label(17, QFont::DemiBold);
    m_headerTitle->setObjectName(QStringLiteral("settingsHeaderTitle"));
    m_headerSubtitle = SettingsParts::secondaryLabel(11);
    m_headerSubtitle->setObjectName(QStringLiteral("settingsHeaderSubtitle"));
    m_headerSubtitle->setWordWrap(true);
    header->addWidget(m_headerTitle);
    header->addWidget(m_headerSubtitle);
    // The header takes index 0 and the stretch index 1. installPage() inserts at index 1, which
    // pushes the stretch down and keeps the page at the top of the column; another item added
    // before the stretch would need that index changed.
    m_pageColumn->addLayout(header);
    m_pageColumn->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    // The signal reports changes of other preferences too, so the key is compared first. Passing
    // this as the context ends the connection when the view is destroyed.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == L10n::preferenceKey()) {
            languageChanged();
        }
    });
    // The view is not visible yet, so this call does not make the page appear; the first
    // showEvent() does.
    installPage();
    FocusRing::attach(this);
}

SettingsView::~SettingsView() = default;

QString SettingsView::versionText() {
    const auto shortVersion = BundleInfo::value(QStringLiteral("CFBundleShortVersionString"));
    const auto build = BundleInfo::value(QStringLiteral("CFBundleVersion"));
    // Each part falls back on its own, and an empty value counts as missing: no version with build
    // 42 gives "0.1 (42)".
    return (shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral("0.1")) +
           QStringLiteral(" (") + (build && !build->isEmpty() ? *build : QStringLiteral("1")) +
           QStringLiteral(")");
}

// Also fills m_sidebarButtons and m_versionLabel. updateSidebar() and selectSection() depend on
// the map having an entry for the section they are given.
QWidget *SettingsView::buildSidebar() {
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(briskletScaled(190));
    // A plain QWidget paints its palette's Window colour only with this switched on; without it
    // the translucent background set below would not show.
    sidebar->setAutoFillBackground(true);
    QPalette palette = sidebar->palette();
    QColor background = colorFromHex(BriskletTokens::airyDark.surface);
    background.setAlphaF(0.4);
    palette.setColor(QPalette::Window, background);
    sidebar->setPalette(palette);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *listScroll = new QScrollArea(sidebar);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidgetResizable(true);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the focus, not the area around them.
    listScroll->setFocusPolicy(Qt::NoFocus);
    auto *list = new QWidget();
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 10, 8, 10);
    rows->setSpacing(2);
    for (SettingsSection section : allSettingsSections) {
        auto *button = new QPushButton(list);
        button->setObjectName(QStringLiteral("sidebar-") + settingsSectionRawValue(section));
        button->setCheckable(true);
        button->setFlat(true);
        button->setFont(briskletSystemFont(12));
        button->setIcon(symbolIcon(settingsSectionSymbol(section)));
        button->setIconSize(QSize(14, 14));
        button->setCursor(Qt::PointingHandCursor);
        // Measured after setFont(), because the height depends on the row's own font.
        button->setFixedHeight(sidebarRowHeight(button->font()));
        SettingsText::setKey(button, settingsSectionTitleKey(section));
        // The section is captured by value, so each row keeps the one it was made for after the
        // loop has moved on.
        connect(button, &QPushButton::clicked, this, [this, section] { selectSection(section); });
        rows->addWidget(button);
        m_sidebarButtons.emplace(section, button);
    }
    rows->addStretch(1);
    listScroll->setWidget(list);
    QList<QAbstractButton *> sidebarRows;
    // The map is ordered by enum value, so the list is built from allSettingsSections again to
    // match the order of the rows on screen.
    for (SettingsSection section : allSettingsSections) {
        sidebarRows.append(m_sidebarButtons.at(section));
    }
    ButtonListKeys::install(sidebarRows, listScroll);
    column->addWidget(listScroll, 1);

    auto *divider = new QFrame(sidebar);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(colorFromHex(BriskletTokens::airyDark.border).name()));
    column->addWidget(divider);
    auto *footer = SettingsParts::row(6);
    footer->setContentsMargins(12, 8, 12, 8);
    auto *sparkles = new QLabel(sidebar);
    sparkles->setPixmap(
        tintedSymbolIcon(u"sparkles", colorFromHex(BriskletTokens::airyDark.accent), 12).pixmap(12, 12));
    footer->addWidget(sparkles);
    QLabel *name = SettingsParts::label(11, QFont::Medium);
    // Fixed rather than keyed, so a language switch leaves the name as it is.
    SettingsText::setFixed(name, QStringLiteral("Brisklet"));
    footer->addWidget(name);
    footer->addStretch(1);
    m_versionLabel = SettingsParts::secondaryLabel(10);
    m_versionLabel->setObjectName(QStringLiteral("settingsVersion"));
    SettingsText::setFixed(m_versionLabel, versionText());
    footer->addWidget(m_versionLabel);
    column->addLayout(footer);
    return sidebar;
}

QAbstractButton *SettingsView::sidebarButton(SettingsSection section) const {
    // at() throws for a section without a row, so only members of allSettingsSections may be
    // passed.
    return m_sidebarButtons.at(section);
}

void SettingsView::selectSection(SettingsSection section) {
    // The focus goes with the chosen row when it was on another row or in the page going away;
    // otherwise one row would be chosen and another ringed.
    const QWidget *focused = window()->focusWidget();
    // Worked out before installPage(), because hiding the old page can move the focus elsewhere.
    // With the focus in the old page and another section chosen, this is true; with the focus
    // already on the chosen row, or in the page of a section chosen again, it is false and the
    // focus stays put.
    const bool focusFollows = focused && focused != m_sidebarButtons.at(section) &&
                              (std::any_of(m_sidebarButtons.begin(), m_sidebarButtons.end(),
                                           [focused](const auto &row) { return row.second == focused; }) ||
                               (m_page && section != m_section && m_page->isAncestorOf(focused)));
    // Choosing the current section again keeps the existing page, and with it whatever the user
    // has typed or started there.
    if (section != m_section || !m_page) {
        m_section = section;
        installPage();
    } else {
        // A click toggles a checkable button before clicked() is emitted, so clicking the current
        // row has just unchecked it; this checks it again.
        updateSidebar();
    }
    if (focusFollows) {
        m_sidebarButtons.at(section)->setFocus(Qt::OtherFocusReason);
    }
}

void SettingsView::selectSectionFromArguments(const QStringList &arguments) {
    selectSection(initialSettingsSection(arguments));
}

// Pages are made without a parent; installPage() puts the result into the column, whose widget
// adopts it. With no default case, compiler switch warnings can point out a section that has no
// page.
SettingsPage *SettingsView::makePage(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettingsPage();
    case SettingsSection::panel:
        return new PanelSettingsPage();
    case SettingsSection::agents:
        return new AgentsSettingsPage(m_services);
    case SettingsSection::integrations:
        return new IntegrationsSettingsPage(m_services);
    case SettingsSection::remote:
        return new RemoteSettingsPage(m_services);
    case SettingsSection::sync:
        return new SyncSettingsPage(m_services);
    case SettingsSection::usage:
        return new UsageSettingsPage(m_services);
    case SettingsSection::updates:
        return new UpdatesSettingsPage(m_services);
    case SettingsSection::lab:
        return new LabSettingsPage();
    case SettingsSection::feedback:
        return new FeedbackSettingsPage(m_services);
    }
    // Reached only for a value outside the listed sections, so the caller still gets a page and
    // not a null pointer.
    return new GeneralSettingsPage();
}

void SettingsView::installPage() {
    if (m_page) {
        // Taken out of the layout and hidden at once, because deleteLater() leaves the old page
        // alive until control returns to the event loop. The delay also lets a switch be requested
        // from one of that page's own signal handlers.
        m_pageColumn->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = makePage(m_section);
    m_page->setObjectName(settingsSectionRawValue(m_section) + QStringLiteral("SettingsPage"));
    // After the header, before the closing stretch.
    m_pageColumn->insertWidget(1, m_page);
    SettingsText::setKey(m_headerTitle, settingsSectionTitleKey(m_section));
    SettingsText::setKey(m_headerSubtitle, settingsSectionSubtitleKey(m_section));
    updateSidebar();
    // A visible view gets no further show event for a page swapped in now, so the page is told
    // here. While the view is hidden this is left to showEvent(), which avoids telling it twice.
    if (isVisible()) {
        m_page->appear();
    }
}

void SettingsView::updateSidebar() {
    const QString accent = colorFromHex(BriskletTokens::airyDark.accent).name();
    for (const auto &[section, button] : m_sidebarButtons) {
        const bool selected = section == m_section;
        // setChecked() emits toggled() but not clicked(), so this does not lead back into
        // selectSection().
        button->setChecked(selected);
        // Both styles use the same padding and radius, so a row's title does not shift when its
        // selection changes.
        button->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none;"
                                 " border-radius: 6px; color: %1; background: rgba(126, 132, 255, 46); }")
                      .arg(accent)
                : QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none;"
                                 " border-radius: 6px; background: transparent; }"));
    }
}

void SettingsView::languageChanged() {
    // Covers the sidebar, the header and the page's keyed widgets in one walk, as all of them are
    // descendants of the view. The page is called afterwards for whatever it handles itself.
    SettingsText::retranslate(this);
    if (m_page) {
        m_page->languageChanged();
    }
}

// Runs at every show, not just the first, so a page's appear() has to cope with repeated calls.
void SettingsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_page) {
        m_page->appear();
    }
}
