/*
 * Turns a semicolon-separated text script into ScriptStep values and prints a single step back in
 * much the same wording. Machines are letters in the text and indices from 0 in a step. Parsing
 * tries one anchored pattern per sentence form and stops at the first part that none of them
 * matches.
 */
#include "sync_script.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A gives 0 and C gives 2. The letter must be a single capital, which the patterns below ensure;
// whether such a machine exists is not checked here.
int machineOf(const QString &letter) {
    return letter.at(0).unicode() - 'A';
}

// Inverse of machineOf for 0 to 25; index 26 would give "[", which the patterns do not accept.
QChar letterOf(int machine) {
    return QChar('A' + machine);
}

} // namespace

// Returns either all the steps in script order or an error quoting the unreadable part, never a
// partial list. An empty script gives an empty list.
std::expected<QList<ScriptStep>, QString> parseScript(const QString &script) {
    static const QRegularExpression passes(QStringLiteral("^pass ([A-Z](?:, *[A-Z])*)$"));
    static const QRegularExpression saves(QStringLiteral("^([A-Z]) saves (\\S+)$"));
    // The text before the arrow matches greedily, so "A edits x->y->z" replaces "x->y" with "z".
    // Texts cannot contain spaces.
    static const QRegularExpression edits(
        QStringLiteral("^([A-Z]) edits (archived )?(\\S+) *(?:→|->) *(\\S+)(?: over (\\S+))?$"));
    static const QRegularExpression acts(
        QStringLiteral("^([A-Z]) (archives|restores|queues) (archived )?(\\S+)$"));
    QList<ScriptStep> steps;
    for (const QString &part : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Collapses line breaks and runs of spaces, so a script may span lines and the patterns
        // need only single spaces.
        const QString said = part.simplified();
        if (said.isEmpty()) {
            continue;
        }
        if (const auto m = passes.match(said); m.hasMatch()) {
            // "pass A, B" becomes two steps, A first.
            for (const QString &letter : m.captured(1).split(QLatin1Char(','))) {
                steps.append(ScriptStep::of(ScriptStep::Kind::pass, machineOf(letter.trimmed())));
            }
        } else if (const auto m = saves.match(said); m.hasMatch()) {
            steps.append(ScriptStep::of(ScriptStep::Kind::save, machineOf(m.captured(1)), m.captured(2)));
        } else if (const auto m = edits.match(said); m.hasMatch()) {
            ScriptStep step = ScriptStep::of(ScriptStep::Kind::edit, machineOf(m.captured(1)), m.captured(3));
            if (m.hasCaptured(2)) {
                step.archived = true;
            }
            step.newText = m.captured(4);
            if (m.hasCaptured(5)) {
                step.typedOver = m.captured(5);
            }
            steps.append(step);
        } else if (const auto m = acts.match(said); m.hasMatch()) {
            const QString verb = m.captured(2);
            const ScriptStep::Kind kind = verb == QStringLiteral("archives")   ? ScriptStep::Kind::archive
                                          : verb == QStringLiteral("restores") ? ScriptStep::Kind::restore
                                                                               : ScriptStep::Kind::queue;
            ScriptStep step = ScriptStep::of(kind, machineOf(m.captured(1)), m.captured(4));
            if (m.hasCaptured(3)) {
                step.archived = true;
            }
            steps.append(step);
        } else {
            return std::unexpected(QStringLiteral("cannot read \"%1\"").arg(said));
        }
    }
    return steps;
}

QString describeStep(const ScriptStep &step) {
    const QChar machine = letterOf(step.machine);
    QString idea = step.text;
    // An unset state prints the same as false.
    if (step.archived.value_or(false)) {
        idea.prepend(QStringLiteral("archived "));
    }
    // nth counts from 0, so 1 prints as "(#2)"; parseScript has no form for this suffix.
    if (step.nth > 0) {
        idea.append(QStringLiteral(" (#%1)").arg(step.nth + 1));
    }
    switch (step.kind) {
    case ScriptStep::Kind::save:
        return QStringLiteral("%1 saves %2").arg(machine).arg(step.text);
    case ScriptStep::Kind::edit:
        // The texts go in through one arg call, so a "%3" inside one is not taken for a
        // placeholder.
        return QStringLiteral("%1 edits %2 → %3%4")
            .arg(machine)
            .arg(idea, step.newText, step.typedOver ? QStringLiteral(" over ") + *step.typedOver : QString());
    case ScriptStep::Kind::archive:
        return QStringLiteral("%1 archives %2").arg(machine).arg(idea);
    case ScriptStep::Kind::restore:
        return QStringLiteral("%1 restores %2").arg(machine).arg(idea);
    case ScriptStep::Kind::queue:
        return QStringLiteral("%1 queues %2").arg(machine).arg(idea);
    case ScriptStep::Kind::pass:
        return QStringLiteral("pass %1").arg(machine);
    }
    return {};
}
