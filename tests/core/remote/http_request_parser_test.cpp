/*
 * Pins down, without a socket, how raw bytes turn into an HTTPRequest and how
 * HTTPResponse::response turns a status and a body into bytes. One parameterised test runs a table
 * of buffers through parseIfComplete, where an empty result stands both for a request still
 * arriving and for one that can never become valid. Two further tests look at parseHead, which
 * also reports the length of the head and a length that overflows, and the last compares whole
 * responses byte by byte.
 */
#include "remote/http_request.h"
#include "remote/http_response.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Headers = QHash<QString, QString>;

// One row of the table. The name becomes part of the test's name, so googletest needs it unique in
// the suite and made of letters, digits and underscores only.
struct ParseCase {
    const char *name;
    QByteArray buffer;
    // None: no request (yet).
    std::optional<HTTPRequest> expected;
};

// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const ParseCase &c, std::ostream *out) {
    *out << c.name;
}

// Builds the expected result. A row that leaves out headers or body states that the parser must
// return them empty, as with Content-Length: abc, where the bytes xyz that follow are not taken as
// a body.
HTTPRequest request(const char *method, const char *path, Headers headers = {}, QByteArray body = {}) {
    return HTTPRequest{QString::fromUtf8(method), QString::fromUtf8(path), std::move(headers),
                       std::move(body)};
}

class HTTPRequestParse : public testing::TestWithParam<ParseCase> {};

TEST_P(HTTPRequestParse, ParsesTheBufferAsOneRequest) {
    const ParseCase &c = GetParam();
    const std::optional<HTTPRequest> parsed = HTTPRequestParser::parseIfComplete(c.buffer);
    // Has to be fatal: if a request came back where none is expected, going on would dereference
    // an empty c.expected.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->method, c.expected->method);
        EXPECT_EQ(parsed->path, c.expected->path);
        EXPECT_EQ(parsed->headers, c.expected->headers);
        EXPECT_EQ(parsed->body, c.expected->body);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPRequestParse,
    testing::Values(
        ParseCase{"Plain", "GET /v1/threads HTTP/1.1\r\nHost: x\r\n\r\n",
                  request("GET", "/v1/threads", {{"host", "x"}})},
        ParseCase{"HeadNotFinished", "GET /v1/threads HTTP/1.1\r\nHost: x\r\n", std::nullopt},
        ParseCase{"BareNewlinesNeverFinish", "GET /v1/threads HTTP/1.1\nHost: x\n\n", std::nullopt},
        ParseCase{"QueryDropped", "GET /v1/threads?limit=3&x=%41 HTTP/1.1\r\n\r\n",
                  request("GET", "/v1/threads")},
        ParseCase{"OnlyQuestionMarksGiveEmptyPath", "GET ??? HTTP/1.1\r\n\r\n", request("GET", "")},
        ParseCase{"LeadingQuestionMarkSkipsToNextPiece", "GET ?a?b HTTP/1.1\r\n\r\n", request("GET", "a")},
        ParseCase{"PathNotPercentDecoded", "GET /v1/threads/a%2Fb/messages HTTP/1.1\r\n\r\n",
                  request("GET", "/v1/threads/a%2Fb/messages")},
        ParseCase{"SeveralSpacesBetweenPieces", "POST    /v1/send     HTTP/1.1\r\n\r\n",
                  request("POST", "/v1/send")},
        ParseCase{"NoProtocolVersion", "GET /v1/ping\r\n\r\n", request("GET", "/v1/ping")},
        ParseCase{"MethodCaseKept", "get /v1/ping HTTP/1.1\r\n\r\n", request("get", "/v1/ping")},
        ParseCase{"OnePieceNeverARequest", "GET\r\n\r\n", std::nullopt},
        ParseCase{"NotUtf8NeverARequest", "GET /\xff\xfe HTTP/1.1\r\n\r\n", std::nullopt},
        ParseCase{
            "HeaderNamesLowerCasedValuesTrimmed",
            "GET / HTTP/1.1\r\nAuthoRIZation: \t Bearer 123456 \t\r\nX-Brisklet-Version:  2.1  beta \r\n\r\n",
            request("GET", "/", {{"authorization", "Bearer 123456"}, {"x-brisklet-version", "2.1  beta"}})},
        ParseCase{"UnicodeSpaceTrimmed", "GET / HTTP/1.1\r\nA\xe3\x80\x80: \xc2\xa0v\xe2\x80\x83\r\n\r\n",
                  request("GET", "/", {{"a", "v"}})},
        ParseCase{"LaterDuplicateWins", "GET / HTTP/1.1\r\nX: 1\r\nx: 2\r\n\r\n",
                  request("GET", "/", {{"x", "2"}})},
        ParseCase{"LineWithoutColonSkipped", "GET / HTTP/1.1\r\nno colon here\r\nA: b:c\r\n\r\n",
                  request("GET", "/", {{"a", "b:c"}})},
        ParseCase{"BodyComplete", "POST /v1/send HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
                  request("POST", "/v1/send", {{"content-length", "5"}}, "hello")},
        ParseCase{"BodyShort", "POST /v1/send HTTP/1.1\r\nContent-Length: 6\r\n\r\nhello", std::nullopt},
        ParseCase{"BytesAfterBodyIgnored",
                  "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /b HTTP/1.1\r\n\r\n",
                  request("POST", "/a", {{"content-length", "2"}}, "{}")},
        ParseCase{"LengthWithPlusSign", "POST /a HTTP/1.1\r\nContent-Length: +2\r\n\r\n{}",
                  request("POST", "/a", {{"content-length", "+2"}}, "{}")},
        ParseCase{"LengthNotANumberIsZero", "POST /a HTTP/1.1\r\nContent-Length: abc\r\n\r\nxyz",
                  request("POST", "/a", {{"content-length", "abc"}})},
        ParseCase{"LengthWithInnerSpaceIsZero", "POST /a HTTP/1.1\r\nContent-Length: 1 2\r\n\r\nxyz",
                  request("POST", "/a", {{"content-length", "1 2"}})},
        ParseCase{"NegativeLengthIsNoBody", "POST /a HTTP/1.1\r\nContent-Length: -5\r\n\r\nxyz",
                  request("POST", "/a", {{"content-length", "-5"}})},
        ParseCase{"OverflowingLengthNeverCompletes",
                  "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nxyz", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(HTTPRequestParseHead, AHeadSplitAcrossReadsCompletesOnlyWithTheBlankLine) {
    const QByteArray whole = "POST /v1/send HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
    // indexOf gives 41, where the four bytes that end the head start, so the head is 45 bytes long
    // and the whole buffer 49.
    const qsizetype blankLineEnd = whole.indexOf("\r\n\r\n") + 4;
    // Stops one byte short of the whole, so no prefix is a full request. At cuts 45 to 48 the head
    // is complete, but parseIfComplete must still hold back for the body.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        const HTTPRequestParser::HeadResult head = HTTPRequestParser::parseHead(whole.first(cut));
        EXPECT_EQ(head.state == HTTPRequestParser::HeadState::complete, cut >= blankLineEnd) << cut;
        EXPECT_FALSE(HTTPRequestParser::parseIfComplete(whole.first(cut)).has_value()) << cut;
    }
    const HTTPRequestParser::HeadResult head = HTTPRequestParser::parseHead(whole);
    EXPECT_EQ(head.head.headLength, blankLineEnd);
    EXPECT_EQ(head.head.contentLength, 4);
    EXPECT_EQ(HTTPRequestParser::parseIfComplete(whole)->body, "body");
}

// The value is ten times 2^64, so a 64-bit counter that wrapped would end at exactly 0 and look
// like a request without a body. The flag keeps the two apart, while the head still counts as
// complete.
TEST(HTTPRequestParseHead, AnOverflowingLengthIsMarkedSoTheServerCanRefuseIt) {
    const HTTPRequestParser::HeadResult head =
        HTTPRequestParser::parseHead("POST / HTTP/1.1\r\ncontent-length: 184467440737095516160\r\n\r\n");
    ASSERT_EQ(head.state, HTTPRequestParser::HeadState::complete);
    EXPECT_TRUE(head.head.contentLengthOverflows);
}

struct StatusCase {
    int status;
    QByteArray body;
    QByteArray bytes;
};

// In these rows only 200, 401 and 404 have a phrase of their own; the others read Error.
// Content-Length counts bytes, not characters: the accented letter in the last row is two UTF-8
// bytes, which with its two quotes makes 4.
TEST(HTTPResponseBytes, EveryStatusHasItsExactStatusLineLengthAndClose) {
    const StatusCase cases[] = {
        {200, "{}",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {400, "[]",
         "HTTP/1.1 400 Error\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n[]"},
        {401, "{}",
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {404, "{}",
         "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {409, "{}",
         "HTTP/1.1 409 Error\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {413, "{}",
         "HTTP/1.1 413 Error\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {431, "{}",
         "HTTP/1.1 431 Error\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {500, "{}",
         "HTTP/1.1 500 Error\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n{}"},
        {200, "\"\xc3\xa9\"",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4\r\nConnection: "
         "close\r\n\r\n\"\xc3\xa9\""},
    };
    for (const StatusCase &c : cases) {
        EXPECT_EQ(HTTPResponse::response(c.status, c.body), c.bytes) << c.status;
    }
}

} // namespace
