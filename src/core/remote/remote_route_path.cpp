/*
 * Cuts an id out of a request path and undoes its percent-encoding, collecting bytes first so that
 * one UTF-8 character may span several escapes.
 */
#include "remote/remote_route_path.h"

#include "platform/text.h"

#include <QByteArray>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>

namespace {} // namespace

namespace RemoteRoutePath {

std::optional<QString> percentDecoded(const QString &text) {
    const QByteArray encoded = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes += encoded[i];
            continue;
        }
        // Both digits must lie inside the text: at i = 0, "%41" (size 3) passes and "%4" (size 2)
        // gives none.
        if (i + 2 >= encoded.size()) {
            return std::nullopt;
        }
        const int high = Text::hexDigitValue(encoded[i + 1]);
        const int low = Text::hexDigitValue(encoded[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error. The conversion runs when the result
    // becomes a QString, so hasError is asked after that.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<QString> routeId(const QString &path, const QString &prefix, const QString &suffix) {
    // Cuts by length without comparing, so the caller must have matched both ends. They may
    // overlap: "/v1/threads/messages" leaves "messages", shorter than "/messages", so nothing
    // remains and the result is none.
    QString rest = path.mid(prefix.size());
    rest.chop(std::min(suffix.size(), rest.size()));
    std::optional<QString> decoded = percentDecoded(rest);
    if (!decoded || decoded->isEmpty()) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace RemoteRoutePath
