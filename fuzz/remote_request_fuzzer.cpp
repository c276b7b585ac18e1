// libFuzzer target: the phone's request parser and the route id decoding, on any bytes.
#include "remote/http_request.h"
#include "remote/remote_route_path.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// Holds the two parser entry points to each other: a request may come out only when the head is
// complete, and then with the same path and the promised body length. Each trap kills the process,
// which libFuzzer reports together with the input.
void checkRequest(const QByteArray &buffer) {
    const HTTPRequestParser::HeadResult head = HTTPRequestParser::parseHead(buffer);
    const std::optional<HTTPRequest> request = HTTPRequestParser::parseIfComplete(buffer);
    if (head.state != HTTPRequestParser::HeadState::complete) {
        if (request) {
            __builtin_trap();
        }
        return;
    }
    if (head.head.headLength > buffer.size() || head.head.contentLength < 0) {
        __builtin_trap();
    }
    // A complete head without a request passes, since the body may still be arriving.
    if (request) {
        if (request->body.size() != head.head.contentLength || request->path != head.head.path) {
            __builtin_trap();
        }
    }
    const QString prefixes[] = {QStringLiteral("/v1/zorn/subagents/"), QStringLiteral("/v1/zorn/sessions/"),
                                QStringLiteral("/v1/threads/")};
    for (const QString &prefix : prefixes) {
        if (const std::optional<QString> id =
                RemoteRoutePath::routeId(head.head.path, prefix, QStringLiteral("/messages"))) {
            // An id that is returned must not be empty: "/v1/threads//messages" has to give
            // nullopt.
            if (id->isEmpty()) {
                __builtin_trap();
            }
        }
        (void)RemoteRoutePath::routeId(head.head.path, prefix);
    }
}

} // namespace

// The QByteArray is a copy of the input. Results are dropped here because only a crash matters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray buffer(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    checkRequest(buffer);
    // The path on its own, as the route table sees it after parsing.
    (void)RemoteRoutePath::percentDecoded(QString::fromUtf8(buffer));
    return 0;
}
