#pragma once

#include "l10n/app_language.h"

#include <QDateTime>
#include <QString>

// A date relative to now as session lists show it: named where a name exists
// ("yesterday", "now"), else in whole wide units ("3 hours ago", "in 2 days").
QString relativeDateText(const QDateTime &date, const QDateTime &now, AppLanguage language);
