/*
 * Builds the strings the inbox shows for captures, their routes and the route pickers. Fixed
 * wording goes through L10n::text at each call, so nothing here has to be refreshed when the
 * language changes. A route end is first reduced to a label by routeLabel, and routeDescription
 * joins two such labels; the picker and menu texts start from a cached context instead, which may
 * be null when the task is not known.
 */
#include "inbox/capture_texts.h"

#include "capture/work_context_display.h"

#include "l10n/l10n.h"
#include "platform/text.h"

#include <QLocale>

namespace CaptureTexts {

namespace {

// The task's folder name, or "No project directory" when the task is not cached.
QString folderName(const WorkContextItem *context) {
    return context ? projectFolderName(*context) : L10n::text(QStringLiteral("无项目目录"));
}

QString shortID(const QString &id) {
    return Text::prefixCharacters(id, 8);
}

// Spaces and tabs only: line breaks stay.
QString trimmedOfSpaces(const QString &text) {
    // A line split at \n can still hold other breaks such as \r, and the trimming stops there: in
    // "idea \r" the space before the \r stays.
    const auto isSpace = [](QChar c) {
        const char32_t u = c.unicode();
        const bool lineBreak =
            u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
        return !lineBreak && Text::isWhiteSpace(u);
    };
    // In a text of spaces alone, begin runs up to end and the result is empty, which detailTitle
    // relies on to choose its placeholder.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

QString statusDisplayName(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::draft:
        return L10n::text(QStringLiteral("草稿"));
    case CaptureStatus::saved:
        return L10n::text(QStringLiteral("已保存"));
    case CaptureStatus::queueing:
        return L10n::text(QStringLiteral("排队中"));
    case CaptureStatus::queued:
        return L10n::text(QStringLiteral("已排队"));
    case CaptureStatus::failed:
        return L10n::text(QStringLiteral("失败"));
    case CaptureStatus::unknown:
        return L10n::text(QStringLiteral("待确认"));
    case CaptureStatus::archived:
        return L10n::text(QStringLiteral("已归档"));
    }
    return QString();
}

// A title of blanks counts as missing. An id gives a label even without a title, a title alone
// stands without an id, and neither gives none: " Fix login " with "0123456789" becomes "Fix login
// · 01234567".
std::optional<QString> routeLabel(const std::optional<QString> &title, const std::optional<QString> &id) {
    std::optional<QString> trimmedTitle;
    if (title) {
        const QString t = Text::trimmed(*title);
        if (!t.isEmpty()) {
            trimmedTitle = t;
        }
    }
    if (id && !id->isEmpty()) {
        return trimmedTitle.value_or(L10n::text(QStringLiteral("未命名任务"))) + QStringLiteral(" · ") +
               shortID(*id);
    }
    return trimmedTitle;
}

QString routeDescription(const CaptureItem &capture) {
    const auto source = routeLabel(capture.sourceTitle, capture.sourceThreadID);
    const auto target = routeLabel(capture.targetTitle, capture.targetThreadID);
    if (source) {
        // Compares the finished labels, so an idea that goes back to the task it came from names
        // that task once, not twice with an arrow between.
        if (!target || *target == *source) {
            return *source;
        }
        return *source + QStringLiteral(" → ") + *target;
    }
    if (target) {
        return L10n::text(QStringLiteral("目标")) + QStringLiteral(": ") + *target;
    }
    return L10n::text(QStringLiteral("未关联 Codex 任务"));
}

// Only lines of zero length are skipped: "\n\nidea" gives "idea", while a first line of spaces is
// still the one taken and leads to the placeholder.
QString detailTitle(const QString &text) {
    const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        const QString first = trimmedOfSpaces(pieces.first());
        if (!first.isEmpty()) {
            return Text::prefixCharacters(first, 80);
        }
    }
    return L10n::text(QStringLiteral("空想法"));
}

QString rowTitle(const QString &text) {
    return text.isEmpty() ? L10n::text(QStringLiteral("空想法")) : text;
}

QString rowAccessibleLabel(const CaptureItem &capture) {
    return statusDisplayName(capture.status) + QStringLiteral("，") + routeDescription(capture) +
           QStringLiteral("，") + capture.text;
}

// The result points into the caller's list, so it must not be kept beyond a change to that list or
// its end.
const WorkContextItem *findContext(const QList<WorkContextItem> &contexts, const std::optional<QString> &id) {
    if (!id) {
        return nullptr;
    }
    for (const auto &context : contexts) {
        if (context.id == *id) {
            return &context;
        }
    }
    return nullptr;
}

// The title stored with the selection wins over the cached context's, so a task that is no longer
// cached still shows its name. The context only fills in for a missing or blank title.
QString pickerDisplayTitle(const std::optional<QString> &selectedTitle,
                           const WorkContextItem *selectedContext) {
    if (selectedTitle && !Text::isBlank(*selectedTitle)) {
        return Text::trimmed(*selectedTitle);
    }
    if (selectedContext) {
        return selectedContext->title;
    }
    return L10n::text(QStringLiteral("未关联"));
}

// The id alone decides whether a task counts as selected. Without a context the folder part says
// that there is no project directory, and the unavailable mark is left out because availability is
// known only from the context.
QString pickerMetadata(const std::optional<QString> &selectedThreadID,
                       const WorkContextItem *selectedContext) {
    if (!selectedThreadID) {
        return L10n::text(QStringLiteral("未选择任务"));
    }
    QString result = folderName(selectedContext);
    result += QStringLiteral(" · ") + shortID(*selectedThreadID);
    if (selectedContext && !selectedContext->isAvailable) {
        result += L10n::text(QStringLiteral(" · 已失效"));
    }
    return result;
}

QString routeOptionTitle(const QString &threadID, const QString &fallbackTitle,
                         const QList<WorkContextItem> &contexts) {
    const WorkContextItem *context = findContext(contexts, threadID);
    // An uncached task leaves the folder out altogether, unlike pickerMetadata: "Fix login ·
    // 01234567" here, "Fix login — app · 01234567" once its context is known.
    if (!context) {
        return fallbackTitle + QStringLiteral(" · ") + shortID(threadID);
    }
    QString result = fallbackTitle + QStringLiteral(" — ") + folderName(context) + QStringLiteral(" · ") +
                     shortID(threadID);
    if (!context->isAvailable) {
        result += L10n::text(QStringLiteral(" · 已失效"));
    }
    return result;
}

// The locale follows the interface language rather than the desktop, so month names and AM/PM
// match the texts around them. 5 March, 14:07 local time, gives "3月5日 14:07" or "Mar 5, 2:07 PM".
QString shortDateTime(const QDateTime &dateTime) {
    const QDateTime local = dateTime.toLocalTime();
    if (L10n::language() == AppLanguage::mandarin) {
        return QLocale(QLocale::Chinese, QLocale::China).toString(local, QStringLiteral("M月d日 HH:mm"));
    }
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, h:mm AP"));
}

} // namespace CaptureTexts
