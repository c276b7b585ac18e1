/*
 * Builds one chip per listed capture status, plus one for no status, and keeps the chips in step
 * with the selection. A click only emits selectionRequested; m_selection changes when the caller
 * answers with setSelection, which emits no signal of this row.
 */
#include "inbox/status_filter_row.h"

#include "design/brisklet_chip.h"
#include "design/flow_layout.h"
#include "inbox/brisklet_desktop_theme.h"
#include "l10n/l10n.h"

StatusFilterRow::StatusFilterRow(QWidget *parent)
    : QWidget(parent)
    , m_options(options()) {
    // Chips that do not fit go on to a second line, so every one of them stays in sight.
    auto *layout = new FlowLayout(8, 6, this);
    layout->setContentsMargins(16, 0, 16, 6);
    for (const Option &option : m_options) {
        // The lambda outlives this loop, so it captures its own copy of the status. An empty
        // status marks the "all" chip, which starts selected to match the empty m_selection.
        const std::optional<CaptureStatus> status = option.status;
        auto *chip = new BriskletChip(
            option.title, !status, [this, status] { Q_EMIT selectionRequested(status); }, this);
        chip->setObjectName(option.id);
        layout->addWidget(chip);
        m_chips.append(chip);
    }
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, BriskletDesktopTheme::canvas());
    setPalette(background);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QList<StatusFilterRow::Option> StatusFilterRow::options() {
    return {
        {std::nullopt, L10n::text(QStringLiteral("全部")), QStringLiteral("all")},
        {CaptureStatus::draft, L10n::text(QStringLiteral("草稿")), QStringLiteral("draft")},
        {CaptureStatus::queued, L10n::text(QStringLiteral("已排队")), QStringLiteral("queued")},
        {CaptureStatus::saved, L10n::text(QStringLiteral("已保存")), QStringLiteral("saved")},
        {CaptureStatus::archived, L10n::text(QStringLiteral("已归档")), QStringLiteral("archived")},
    };
}

void StatusFilterRow::setSelection(std::optional<CaptureStatus> status) {
    m_selection = status;
    // Chips were appended in the order of the options, so one index serves both lists. Two empty
    // optionals compare equal, so an empty status selects the "all" chip and deselects the others.
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setSelected(m_options.at(i).status == status);
    }
}

void StatusFilterRow::setHorizontalInset(int inset) {
    QMargins margins = layout()->contentsMargins();
    margins.setLeft(inset);
    margins.setRight(inset);
    layout()->setContentsMargins(margins);
}
