#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <optional>

// One step of a script on machines A, B, C, …, naming an idea by the text it
// shows, so that the same script runs alike under any ids.
struct ScriptStep {
    enum class Kind { save, edit, archive, restore, queue, pass };
    Kind kind = Kind::pass;
    int machine = 0;
    // The text saved, or the text the idea the step acts on shows.
    QString text;
    // Given: only an idea in that state. Not given: the state the step acts
    // on first (archived for a restore, in the inbox otherwise).
    std::optional<bool> archived;
    // Which of the ideas that show the same text and state: originals before
    // copies, then in the order of their ids.
    int nth = 0;
    // What an edit types in.
    QString newText;
    // The text the edit's typing began over, where a pass changed the idea under it.
    std::optional<QString> typedOver;

    static ScriptStep of(Kind kind, int machine, const QString &text = {}) {
        ScriptStep step;
        step.kind = kind;
        step.machine = machine;
        step.text = text;
        return step;
    }
};

// Steps written the way a person tells them, separated by ";":
// "A saves t1; pass A, B; B edits t1 → t2; A edits archived t1 → t3; B edits t4 → t5 over t2;
// B archives t2; B restores t2; A queues t3" ("->" for "→").
std::expected<QList<ScriptStep>, QString> parseScript(const QString &script);

// The step in the same words.
QString describeStep(const ScriptStep &step);
