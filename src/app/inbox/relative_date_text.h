#pragma once

#include <QDateTime>
#include <QString>

#include "l10n/app_language.h"

// A date relative to now in words ("3 hours ago", "yesterday", "3小时前", "昨天"),
// with named days and whole units.
QString relativeDateText(const QDateTime &date, const QDateTime &now, AppLanguage language);
