/*
 * Lays out the feedback form and turns its contents into one plain-text message. The kind lives in
 * m_kindValue and the text in the editor, while the diagnostics choice is kept in UserDefaults and
 * read back from there. copy() and send() both take the message from currentPayload(), which
 * passes these three to the static payload(); send() then wraps the same text in a mail link. Each
 * edit, copy and send ends in render(), which derives the placeholder, the send button and the
 * note from the current state.
 */
#include "settings/feedback_settings_page.h"

#include "design/brisklet_fonts.h"
#include "design/plain_text_editor.h"
#include "l10n/l10n.h"
#include "platform/pasteboard.h"
#include "platform/user_defaults.h"
#include "settings/settings_blocks.h"
#include "settings/settings_controls.h"
#include "settings/settings_text.h"
#include "settings/settings_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// The position is the kind's number: the segment ids "0" to "2" and the index in payload() both
// rely on this order. The strings are keys, translated only when the message is built.
const std::array<QString, 3> kindKeys{QStringLiteral("问题"), QStringLiteral("建议"), QStringLiteral("其他")};

} // namespace

FeedbackSettingsPage::FeedbackSettingsPage(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent)
    , m_services(services)
    , m_kind(new SegmentedPicker({{QStringLiteral("0"), kindKeys[0]},
                                  {QStringLiteral("1"), kindKeys[1]},
                                  {QStringLiteral("2"), kindKeys[2]}},
                                 240, true))
    , m_editor(new PlainTextEditor())
    , m_placeholder(SettingsParts::secondaryLabel(12))
    , m_attach(new SettingsSwitch())
    , m_copy(new QPushButton())
    , m_send(new QPushButton())
    , m_sentLabel(SettingsParts::secondaryLabel(10)) {
    auto *group = new SettingsGroup(QStringLiteral("告诉我们哪里不对"));
    auto *kindLine = SettingsParts::row(0);
    kindLine->setContentsMargins(0, 4, 0, 4);
    kindLine->addWidget(m_kind);
    kindLine->addStretch(1);
    group->addLayout(kindLine);

    // Editor and placeholder share cell 0,0 of the grid, so the placeholder lies over the empty
    // editor. The style rule selects by object name, which keeps the dark rounded background off
    // the child widgets.
    auto *writing = new QWidget();
    writing->setObjectName(QStringLiteral("feedbackWriting"));
    writing->setStyleSheet(QStringLiteral("QWidget#feedbackWriting { background: rgba(0, 0, 0, 0.35);"
                                          " border-radius: 10px; }"));
    auto *stack = new QGridLayout(writing);
    stack->setContentsMargins(6, 6, 6, 6);
    m_editor->setObjectName(QStringLiteral("feedbackEditor"));
    m_editor->setFont(briskletSystemFont(12));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_editor->setFixedHeight(briskletScaled(120));
    stack->addWidget(m_editor, 0, 0);
    m_placeholder->setObjectName(QStringLiteral("feedbackPlaceholder"));
    SettingsText::setKey(m_placeholder, QStringLiteral("描述一下发生了什么…"));
    m_placeholder->setContentsMargins(5, 8, 0, 0);
    // Without this, a click on the placeholder would stop there and not reach the editor beneath
    // it.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_placeholder, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    group->addWidget(writing);

    m_attach->setObjectName(QStringLiteral("attachSwitch"));
    // Counts as on while nothing is stored. The toggled handler is connected further down, so
    // showing this default does not write it.
    m_attach->setChecked(UserDefaults::standard().boolean(attachLogsKey()).value_or(true));
    group->addWidget(new SettingsRow(QStringLiteral("附带诊断日志"), m_attach));
    QLabel *caption = SettingsParts::secondaryLabel(10);
    caption->setObjectName(QStringLiteral("attachCaption"));
    caption->setWordWrap(true);
    // Says what the block holds: versions only, this application keeps no log to attach.
    SettingsText::setKey(caption, QStringLiteral("只含应用和系统的版本号，不含日志，也不含想法正文。"));
    group->addWidget(caption);
    column()->addWidget(group);

    auto *buttons = SettingsParts::row(10);
    m_copy->setObjectName(QStringLiteral("copyFeedbackButton"));
    SettingsText::setKey(m_copy, QStringLiteral("复制反馈"));
    m_send->setObjectName(QStringLiteral("sendFeedbackButton"));
    SettingsText::setKey(m_send, QStringLiteral("发送"));
    SettingsParts::makeProminent(m_send);
    m_sentLabel->setObjectName(QStringLiteral("feedbackSent"));
    SettingsText::setKey(m_sentLabel, QStringLiteral("已复制，可在邮件里粘贴"));
    buttons->addWidget(m_copy);
    buttons->addWidget(m_send);
    buttons->addWidget(m_sentLabel);
    buttons->addStretch(1);
    column()->addLayout(buttons);

    // Selects the segment that matches m_kindValue's initial 0, so the two agree before the user
    // has picked anything.
    m_kind->setValue(QStringLiteral("0"));
    connect(m_kind, &SegmentedPicker::chosen, this,
            [this](const QString &value) { m_kindValue = value.toInt(); });
    connect(m_editor, &QPlainTextEdit::textChanged, this, &FeedbackSettingsPage::render);
    connect(m_attach, &SettingsSwitch::toggled, this,
            [](bool on) { UserDefaults::standard().setValue(attachLogsKey(), on); });
    // Follows changes to the stored choice made outside this switch. The blocker keeps
    // setChecked() from emitting toggled, which would write the same key again from within its own
    // change notice.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == attachLogsKey()) {
            const QSignalBlocker blocker(m_attach);
            m_attach->setChecked(UserDefaults::standard().boolean(attachLogsKey()).value_or(true));
        }
    });
    connect(m_copy, &QPushButton::clicked, this, &FeedbackSettingsPage::copy);
    connect(m_send, &QPushButton::clicked, this, &FeedbackSettingsPage::send);
    // Sets the first state: placeholder visible, send button disabled, note hidden.
    render();
}

QString FeedbackSettingsPage::systemVersion() {
    return QSysInfo::prettyProductName();
}

QString FeedbackSettingsPage::payload(int kind, const QString &text, bool attachDiagnostics) {
    // The clamp keeps the index inside kindKeys: -1 gives the first label and 7 the last. Only the
    // label is translated; the text goes in untouched, including any spaces at its ends.
    QString result =
        L10n::text(kindKeys[std::size_t(std::clamp(kind, 0, 2))]) + QStringLiteral("\n\n") + text;
    if (attachDiagnostics) {
        result += QStringLiteral("\n\n---\nBrisklet ") + SettingsView::versionText() + QStringLiteral(" · ") +
                  systemVersion();
    }
    return result;
}

QUrl FeedbackSettingsPage::mailLink(const QString &address, const QString &payload) {
    // Only letters, digits and "-._~" stay as they are, so "&", "=", "?" and "#" reach the body.
    const QByteArray body = payload.toUtf8().toPercentEncoding(QByteArray(), QByteArray(), '%');
    // The body is already encoded here: "a&b" has become "a%26b", a line feed "%0A" and "问"
    // "%E9%97%AE". Strict mode makes QUrl reject malformed input instead of repairing it, and
    // send() tests for that. The address is inserted as given, without encoding.
    return QUrl(QStringLiteral("mailto:") + address + QStringLiteral("?subject=Brisklet%20Feedback&body=") +
                    QString::fromLatin1(body),
                QUrl::StrictMode);
}

// Text made only of whitespace does not count as a message. The trimming serves this test alone
// and does not change what is sent.
bool FeedbackSettingsPage::isSendable() const {
    return !m_editor->toPlainText().trimmed().isEmpty();
}

// Reads the stored choice with the same default as the switch, so an unset key means that versions
// are included.
QString FeedbackSettingsPage::currentPayload() const {
    return payload(m_kindValue, m_editor->toPlainText(),
                   UserDefaults::standard().boolean(attachLogsKey()).value_or(true));
}

// Does not ask isSendable(), so copying also works with an empty editor and then yields the kind
// label and any version line.
void FeedbackSettingsPage::copy() {
    Pasteboard &pasteboard = Pasteboard::standard();
    pasteboard.clear();
    pasteboard.writeString(currentPayload());
    m_sent = true;
    render();
}

void FeedbackSettingsPage::send() {
    // Built once, so the clipboard and the mail body hold the same text. The clipboard is filled
    // before the link is opened, which leaves the message ready to paste if no mail window
    // appears.
    const QString text = currentPayload();
    Pasteboard &pasteboard = Pasteboard::standard();
    pasteboard.clear();
    pasteboard.writeString(text);
    const QUrl link = mailLink(m_services.feedbackAddress, text);
    if (link.isValid() && m_services.openUrl) {
        m_services.openUrl(link);
    }
    // Set even when no link was opened, because the note speaks of the copy, which has been made
    // by then. Nothing resets it, so the note stays for the life of the page.
    m_sent = true;
    render();
}

void FeedbackSettingsPage::render() {
    // Tests the raw text, unlike isSendable(): two spaces hide the placeholder but leave the send
    // button disabled.
    m_placeholder->setVisible(m_editor->toPlainText().isEmpty());
    m_send->setEnabled(isSendable());
    m_sentLabel->setVisible(m_sent);
}
