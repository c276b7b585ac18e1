/*
 * Turns the bytes a connection has gathered into a request in two steps: the head is read first,
 * then the body is cut out by the length the head declares. Nothing is kept between calls, so
 * parsing can be repeated on the same buffer as it grows. requestWithBody finds the body by byte
 * offset, so it needs the buffer the head was read from.
 */
#include "remote/http_request.h"

#include <QStringConverter>
#include <QStringDecoder>

#include <limits>

namespace {

const QString contentLengthName = QStringLiteral("content-length");

// Horizontal white space: space, tab and the Unicode space separators, not line breaks.
bool isHorizontalSpace(QChar c) {
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontal(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isHorizontalSpace(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

struct ContentLength {
    qint64 value = 0;
    bool overflows = false;
};

// An optional sign and at least one digit; anything else counts as no length.
ContentLength readContentLength(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) {
        return {};
    }
    qint64 value = 0;
    bool overflows = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9') {
            return {};
        }
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. With 922337203685477580
        // gathered, a 7 still fits as the largest qint64, while an 8 lowers the bound to
        // 922337203685477579 and is flagged. The loop goes on, so a later non-digit still means no
        // length.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            overflows = true;
        } else {
            value = value * 10 + digit;
        }
    }
    if (negative) {
        // A negative length is never used as one.
        return {};
    }
    // An overflowing length also reads 0, so only the flag tells it from an empty body.
    return {overflows ? 0 : value, overflows};
}

} // namespace

namespace HTTPRequestParser {

HeadResult parseHead(const QByteArray &buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return {};
    }
    // Stateless makes a character cut off at the end an error instead of leaving it pending.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString head = decoder.decode(QByteArrayView(buffer).first(end));
    if (decoder.hasError()) {
        return {HeadState::unusable, {}};
    }
    const QList<QStringView> lines = QStringView(head).split(u"\r\n");
    const QList<QStringView> pieces = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        return {HeadState::unusable, {}};
    }
    HTTPRequestHead parsed;
    parsed.method = pieces[0].toString();
    // "/a?b=1" gives "/a"; "?" alone leaves no parts, and first() needs a non-empty list.
    const QList<QStringView> targetParts = pieces[1].split(u'?', Qt::SkipEmptyParts);
    parsed.path = targetParts.isEmpty() ? QString() : targetParts.first().toString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            continue;
        }
        const QString name = trimmedHorizontal(line.first(colon)).toLower();
        const QString value = trimmedHorizontal(line.sliced(colon + 1));
        if (name == contentLengthName) {
            const auto earlier = parsed.headers.constFind(name);
            // Compared as text, and before the insert below overwrites the earlier value: "5" and
            // then "05" disagree.
            if (earlier != parsed.headers.cend() && *earlier != value) {
                parsed.bodyLengthAmbiguous = true;
            }
        } else if (name == QLatin1String("transfer-encoding")) {
            parsed.bodyLengthAmbiguous = true;
        }
        parsed.headers.insert(name, value);
    }
    const ContentLength length = readContentLength(parsed.headers.value(contentLengthName));
    parsed.contentLength = length.value;
    parsed.contentLengthOverflows = length.overflows;
    // A byte offset into the buffer, not a character count of the decoded text.
    parsed.headLength = end + 4;
    return {HeadState::complete, parsed};
}

std::optional<HTTPRequest> requestWithBody(const HTTPRequestHead &head, const QByteArray &buffer) {
    // Subtracting avoids a sum that a length near the qint64 limit would overflow. With a head of
    // 18 bytes and a length of 5, 22 bytes are too few and 23 are enough.
    if (head.contentLengthOverflows || buffer.size() - head.headLength < head.contentLength) {
        return std::nullopt;
    }
    return HTTPRequest{head.method, head.path, head.headers, buffer.mid(head.headLength, head.contentLength)};
}

std::optional<HTTPRequest> parseIfComplete(const QByteArray &buffer) {
    const HeadResult result = parseHead(buffer);
    if (result.state != HeadState::complete) {
        return std::nullopt;
    }
    return requestWithBody(result.head, buffer);
}

} // namespace HTTPRequestParser
