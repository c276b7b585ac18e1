/*
 * Wraps QUuid with a strict text check on the way in and one upper-case spelling on the way out.
 */
#include "platform/uuid.h"

namespace Uuid {

std::optional<QUuid> parse(const QString &text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // These are the hyphen positions: 8, then 8+1+4 = 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') {
                return std::nullopt;
            }
            continue;
        }
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // A null result also signals failure, so only the all-zero text may yield it.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

QString format(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QUuid create()
{
    return QUuid::createUuid();
}

} // namespace Uuid
