/*
 * Remembers for each idea id the text its latest noted edit left and the text that edit was typed
 * over, and mirrors the map as one compact JSON string in the user defaults. The constructor loads
 * the map, noteEdit and forgetReplaced change it and write it back, and over only compares it with
 * the current texts. An entry counts only while its text equals the idea's text at that moment.
 */
#include "store/typed_over_edits.h"

#include "platform/uuid.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString editsKey = QStringLiteral("syncTypedOverEdits");
const QString textField = QStringLiteral("text");
const QString overField = QStringLiteral("over");

} // namespace

TypedOverEdits::TypedOverEdits(UserDefaults &defaults)
    : m_defaults(defaults) {
    const QJsonObject stored =
        QJsonDocument::fromJson(m_defaults.string(editsKey).value_or(QString()).toUtf8()).object();
    // An entry with an unreadable id or a field that is not a string is skipped; absent or broken
    // JSON gives an empty object and so an empty map.
    for (auto entry = stored.begin(); entry != stored.end(); ++entry) {
        const std::optional<QUuid> id = Uuid::parse(entry.key());
        const QJsonObject edit = entry.value().toObject();
        if (id && edit.value(textField).isString() && edit.value(overField).isString()) {
            m_edits.insert(*id, Edit{edit.value(textField).toString(), edit.value(overField).toString()});
        }
    }
}

// The user sees A, sync makes it B, the user types C: before B, after C, over A stores {C, A}.
// Typing on to D with before and over both C makes it {D, A}, so A is not lost.
void TypedOverEdits::noteEdit(const QUuid &id, const QString &before, const QString &after,
                              const QString &over) {
    if (before != over) {
        // Changed under the typing: the whole edit goes on from what was typed over.
        m_edits.insert(id, Edit{after, over});
    } else if (const auto earlier = m_edits.find(id); earlier != m_edits.end() && earlier->text == before) {
        // The same typing saved again: still over the text it began over.
        earlier->text = after;
    } else if (!m_edits.remove(id)) {
        // There was no entry to drop, so the stored string is still right.
        return;
    }
    write();
}

QHash<QUuid, QString>
TypedOverEdits::over(const std::function<std::optional<QString>(const QUuid &)> &textOf) const {
    QHash<QUuid, QString> result;
    for (auto edit = m_edits.cbegin(); edit != m_edits.cend(); ++edit) {
        if (textOf(edit.key()) == edit->text) {
            result.insert(edit.key(), edit->over);
        }
    }
    return result;
}

void TypedOverEdits::forgetReplaced(const std::function<std::optional<QString>(const QUuid &)> &textOf) {
    const qsizetype before = m_edits.size();
    // An idea for which textOf gives no text differs from every stored text, so its entry goes
    // too.
    m_edits.removeIf([&](const auto &edit) { return textOf(edit.key()) != edit.value().text; });
    if (m_edits.size() != before) {
        write();
    }
}

void TypedOverEdits::write() {
    if (m_edits.isEmpty()) {
        m_defaults.remove(editsKey);
        return;
    }
    QJsonObject stored;
    for (auto edit = m_edits.cbegin(); edit != m_edits.cend(); ++edit) {
        stored.insert(Uuid::format(edit.key()),
                      QJsonObject{{textField, edit->text}, {overField, edit->over}});
    }
    m_defaults.setValue(editsKey, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}
