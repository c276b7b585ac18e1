/*
 * Checks how ids are cut out of request paths, first with a table of literal paths and then with
 * stored raw requests. The table compares the optional that RemoteRoutePath::routeId returns, so a
 * refused id stays distinct from a decoded one. The corpus test gives each file to both parser
 * entry points, holds their results against each other and passes the parsed path on to routeId.
 * Neither test starts a server.
 */
#include "remote/http_request.h"
#include "remote/remote_route_path.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// With an empty suffix the id takes the rest of the path, slashes included, so p/q comes back
// whole.
struct IdCase {
    const char *path;
    const char *prefix;
    const char *suffix;
    std::optional<QString> id;
};

TEST(RemoteRoutePath, IdsArePercentDecodedStrictly) {
    // /v1/threads/messages has 20 characters, but prefix and suffix need 12 + 9 = 21, as they
    // can't share a slash; so there is no id. %C3 is a UTF-8 lead byte with nothing after it and
    // is refused, while %00 gives a string of one null character, which isn't empty.
    const IdCase cases[] = {
        {"/v1/threads/abc/messages", "/v1/threads/", "/messages", QStringLiteral("abc")},
        {"/v1/threads/messages", "/v1/threads/", "/messages", std::nullopt},
        {"/v1/threads//messages", "/v1/threads/", "/messages", std::nullopt},
        {"/v1/threads/a%2Fb/messages", "/v1/threads/", "/messages", QStringLiteral("a/b")},
        {"/v1/threads/a%2fb/messages", "/v1/threads/", "/messages", QStringLiteral("a/b")},
        {"/v1/threads/a+b/messages", "/v1/threads/", "/messages", QStringLiteral("a+b")},
        {"/v1/threads/a%20b/messages", "/v1/threads/", "/messages", QStringLiteral("a b")},
        {"/v1/threads/%E4%BD%A0/messages", "/v1/threads/", "/messages", QStringLiteral("你")},
        {"/v1/threads/%/messages", "/v1/threads/", "/messages", std::nullopt},
        {"/v1/threads/%4/messages", "/v1/threads/", "/messages", std::nullopt},
        {"/v1/threads/%zz/messages", "/v1/threads/", "/messages", std::nullopt},
        {"/v1/threads/%C3/messages", "/v1/threads/", "/messages", std::nullopt},
        {"/v1/threads/%00/messages", "/v1/threads/", "/messages", QString(QChar(0))},
        {"/v1/zorn/subagents/", "/v1/zorn/subagents/", "", std::nullopt},
        {"/v1/zorn/subagents/p/q", "/v1/zorn/subagents/", "", QStringLiteral("p/q")},
        {"/v1/zorn/subagents/%25", "/v1/zorn/subagents/", "", QStringLiteral("%")},
    };
    for (const IdCase &c : cases) {
        EXPECT_EQ(RemoteRoutePath::routeId(QString::fromUtf8(c.path), QString::fromUtf8(c.prefix),
                                           QString::fromUtf8(c.suffix)),
                  c.id)
            << c.path;
    }
}

// The fuzzer's seeds and findings, replayed through the parser with the fuzzer's checks.
TEST(RemoteRequestFuzzCorpus, EveryKeptInputParsesWithinTheInvariants) {
    const QDir corpus(QStringLiteral(PEBBLEWRIGHT_FIXTURES_DIR "/remote/fuzz-corpus"));
    const QStringList files = corpus.entryList(QDir::Files);
    // A missing or empty folder gives an empty list, and the loop would then pass without checking
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray buffer = file.readAll();
        const HTTPRequestParser::HeadResult head = HTTPRequestParser::parseHead(buffer);
        const std::optional<HTTPRequest> request = HTTPRequestParser::parseIfComplete(buffer);
        if (head.state != HTTPRequestParser::HeadState::complete) {
            EXPECT_FALSE(request.has_value()) << name.toStdString();
            continue;
        }
        EXPECT_LE(head.head.headLength, buffer.size()) << name.toStdString();
        EXPECT_GE(head.head.contentLength, 0) << name.toStdString();
        // A complete head doesn't promise a complete body, so there may be no request here.
        if (request) {
            EXPECT_EQ(request->body.size(), head.head.contentLength) << name.toStdString();
        }
        for (const char *prefix : {"/v1/zorn/subagents/", "/v1/zorn/sessions/", "/v1/threads/"}) {
            const auto id = RemoteRoutePath::routeId(head.head.path, QString::fromUtf8(prefix),
                                                     QStringLiteral("/messages"));
            EXPECT_TRUE(!id || !id->isEmpty()) << name.toStdString();
        }
    }
}

} // namespace
