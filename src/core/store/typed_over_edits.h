#pragma once

#include "platform/user_defaults.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// For each idea whose text sync changed under the user's typing, the text the
// typing began over, kept until the edit is no longer the idea's text. Idea sync
// records such an edit beside the text it never showed the user instead of over
// it. Kept in the user defaults, so a restart before the next pass loses nothing.
class TypedOverEdits {
public:
    explicit TypedOverEdits(UserDefaults &defaults);

    // An edit of the idea from `before` to `after` that the user typed over `over`.
    void noteEdit(const QUuid &id, const QString &before, const QString &after, const QString &over);
    // By idea id, the text typed over, for the ideas whose text is still the edit's.
    QHash<QUuid, QString> over(const std::function<std::optional<QString>(const QUuid &)> &textOf) const;
    // Forgets the edits that are no longer their idea's text.
    void forgetReplaced(const std::function<std::optional<QString>(const QUuid &)> &textOf);

private:
    struct Edit {
        QString text;
        QString over;
    };
    void write();

    UserDefaults &m_defaults;
    QHash<QUuid, Edit> m_edits;
};
