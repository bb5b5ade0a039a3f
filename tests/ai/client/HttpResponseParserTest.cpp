/*
 * Tests an incremental HTTP/1.x response parser by feeding it byte strings in pieces of several
 * sizes, then checking the body, status, headers and error it ends with. The parse helper loops on
 * feed because feed may take less than the whole piece. Only after the loop does it call finish,
 * which marks the end of the connection. It records completion both before and after finish, so a
 * test can tell a body framed by its length or chunks from one that only the close ended.
 * Table-driven cases cover good framings, broken heads and chunks, truncation, and heads that run
 * past their limits.
 */
#include "ai/network/HttpResponseParser.h"

#include <gtest/gtest.h>

namespace quillery::ai {
namespace {

using Error = HttpResponseParser::Error;

// Snapshot of one parse. The fields keep their defaults when the parser never reached them; for
// example, status stays 0 without a complete head.
struct Parsed {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // Taken before finish(), so it is true only when the framing itself ended the response.
    bool completeBeforeEnd = false;
    bool complete = false;
    Error error = Error::none;
};

// Feeds the input in pieces of pieceSize bytes, then ends the connection.
Parsed parse(QByteArrayView input, qsizetype pieceSize, bool headRequest = false)
{
    // Empty braces give the default limits. With headRequest set, the parser expects no body
    // whatever the head says.
    HttpResponseParser parser({}, headRequest);
    Parsed parsed;
    // The parser hands body bytes over through this callback, possibly across many calls, so they
    // are appended rather than assigned.
    const auto body = [&parsed](QByteArrayView bytes) { parsed.body += bytes; };
    // Feeding stops once the parser fails or completes, so bytes past the response are never fed.
    // For example, " and more" after a 5-byte Content-Length body never reaches the body.
    for (qsizetype offset = 0; offset < input.size() && !parser.failed() && !parser.complete();) {
        // The last piece takes only what remains: 20 bytes in pieces of 7 go in as 7, 7 and 6.
        const QByteArrayView piece = input.sliced(offset, std::min(pieceSize, input.size() - offset));
        // The parser pauses after the head; the caller goes on with the rest of the piece.
        for (qsizetype used = 0; used < piece.size() && !parser.failed() && !parser.complete();)
            used += parser.feed(piece.sliced(used), body);
        // The offset moves by the whole piece even if the inner loop stopped early; that only
        // happens on failure or completion, which also ends the outer loop.
        offset += piece.size();
    }
    parsed.completeBeforeEnd = parser.complete();
    // A close-delimited body completes here, and a response cut short fails here as truncated.
    parser.finish();
    // The status is read only from a finished head, since a failed or partial head has none worth
    // reporting.
    parsed.status = parser.headComplete() ? parser.response().statusCode : 0;
    parsed.headers = parser.response().headers;
    parsed.complete = parser.complete();
    parsed.error = parser.error();
    return parsed;
}

TEST(HttpResponseParser, ReadsEveryFramingAndRefusesBrokenOnes)
{
    // Common head for the chunked cases, which append only their chunk lines to it.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        QByteArray input;
        Error error;
        QByteArray body;
        // False also for every failing case, because complete must then stay false throughout.
        bool endedByItself; // before the connection ended
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", Error::none, "hello", true},
        {"length zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Error::none, "", true},
        {"equal repeated lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\ncontent-length: 2\r\n\r\nok", Error::none, "ok", true},
        {"chunked, extensions and trailers",
         chunked + "5;name=\"v\"\r\nhello\r\n6 ; x\r\n world\r\n00\r\nX-Trailer: t\r\n\r\n", Error::none, "hello world",
         true},
        {"chunked wins over length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         Error::none, "ok", true},
        {"until close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end", Error::none, "until the end", false},
        {"bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nok\n0\n\n", Error::none, "ok", true},
        {"interim answers first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
         Error::none, "x", true},
        {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", Error::none, "", true},
        {"no body for 304", "HTTP/1.1 304 Not Modified\r\n\r\nhello", Error::none, "", true},

        {"status not HTTP", "ICY 200 OK\r\n\r\n", Error::badStatusLine, "", false},
        {"status HTTP/2", "HTTP/2 200 OK\r\n\r\n", Error::badStatusLine, "", false},
        {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", Error::badStatusLine, "", false},
        {"status below 100", "HTTP/1.1 099 OK\r\n\r\n", Error::badStatusLine, "", false},
        {"status glued to reason", "HTTP/1.1 200OK\r\n\r\n", Error::badStatusLine, "", false},
        {"blank in a name", "HTTP/1.1 200 OK\r\nContent Length: 1\r\n\r\n", Error::badHeader, "", false},
        {"no colon", "HTTP/1.1 200 OK\r\nContent-Length\r\n\r\n", Error::badHeader, "", false},
        {"fold with nothing before", "HTTP/1.1 200 OK\r\n folded\r\n\r\n", Error::badHeader, "", false},
        {"carriage return in a value", "HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", Error::badHeader, "", false},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n", Error::badContentLength, "", false},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Error::badContentLength, "", false},
        {"length overflow", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", Error::badContentLength, "",
         false},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nok", Error::badContentLength,
         "", false},
        {"a coding never asked for", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", Error::badTransferEncoding,
         "", false},
        {"chunked twice", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", Error::badTransferEncoding, "",
         false},
        {"chunk size not hex", chunked + "zz\r\n", Error::badChunk, "", false},
        {"chunk size missing", chunked + ";ext\r\n", Error::badChunk, "", false},
        {"chunk size overflow", chunked + "FFFFFFFFFFFFFFFFF\r\n", Error::badChunk, "", false},
        {"chunk size with a sign", chunked + "+5\r\nhello\r\n", Error::badChunk, "", false},
        {"chunk longer than its size", chunked + "2\r\nokay\r\n0\r\n\r\n", Error::badChunk, "ok", false},
        {"trailer without colon", chunked + "0\r\nnonsense\r\n\r\n", Error::badHeader, "", false},

        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", Error::truncated, "hello", false},
        {"no last chunk", chunked + "2\r\nok\r\n", Error::truncated, "ok", false},
        {"no end of head", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", Error::truncated, "", false},
        {"nothing", "", Error::truncated, "", false},
    };
    // Each case runs three times: byte by byte, in pieces of 7 that split lines at odd places, and
    // in one piece larger than the input.
    for (const auto& c : cases) {
        for (const qsizetype pieceSize : {qsizetype(1), qsizetype(7), c.input.size() + 1}) {
            const Parsed parsed = parse(c.input, pieceSize);
            const std::string label = std::string(c.name) + ", pieces of " + std::to_string(pieceSize);
            EXPECT_EQ(parsed.error, c.error) << label;
            EXPECT_EQ(parsed.body, c.body) << label;
            // Completion and error are exclusive: a response is complete exactly when no error was
            // reported.
            EXPECT_EQ(parsed.complete, c.error == Error::none) << label;
            // The "until close" case expects false here, because its body is only known to end
            // once finish() is called.
            EXPECT_EQ(parsed.completeBeforeEnd, c.endedByItself) << label;
        }
    }
}

TEST(HttpResponseParser, HeadersKeepTheirNamesAndLoseTheirBlanks)
{
    // Values lose surrounding spaces and tabs, and a folded line joins its predecessor with one
    // space: "one" and "   two " give "one two". Names keep their case and the headers keep their
    // order.
    const Parsed parsed =
        parse("HTTP/1.1 404 Not Found\r\nContent-Type: \t application/json \r\nX-Folded: one\r\n   two \r\nX-Empty:\r\n"
              "Content-Length: 0\r\n\r\n",
              5);
    EXPECT_EQ(parsed.status, 404);
    const HttpHeaders expected{{"Content-Type", "application/json"}, {"X-Folded", "one two"}, {"X-Empty", ""},
                               {"Content-Length", "0"}};
    EXPECT_EQ(parsed.headers, expected);
}

TEST(HttpResponseParser, AResponseToHeadHasNoBody)
{
    // Content-Length 5 would otherwise leave the parser waiting for five body bytes; for a HEAD
    // request it completes right after the head.
    const Parsed parsed = parse("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 64, true);
    EXPECT_TRUE(parsed.completeBeforeEnd);
    EXPECT_EQ(parsed.error, Error::none);
}

// However the bytes arrive, a head past a limit fails within the limit: the parser never takes
// more of it than the limit allows.
TEST(HttpResponseParser, AHeadPastItsLimitsFailsWithinThem)
{
    // Default limits, the same ones the parser is built with below.
    const HttpResponseLimits limits;
    const QByteArray status = "HTTP/1.1 200 OK\r\n";
    QByteArray manyLines = status;
    // Lines of about a hundred bytes are added until the head is just past headBytes.
    while (manyLines.size() <= limits.headBytes)
        manyLines += "X-Line: " + QByteArray(90, 'a') + "\r\n";
    QByteArray manyInterims;
    while (manyInterims.size() <= limits.headBytes)
        manyInterims += "HTTP/1.1 100 Continue\r\n\r\n";
    // The trailers follow a last chunk of size 0. They grow to twice the head limit so the input
    // outlasts any trailer limit.
    QByteArray manyTrailers = status + "Transfer-Encoding: chunked\r\n\r\n0\r\n";
    while (manyTrailers.size() <= 2 * limits.headBytes)
        manyTrailers += "X-Trailer: " + QByteArray(90, 'a') + "\r\n";
    const struct {
        const char* name;
        QByteArray input;
    } cases[] = {
        {"one endless line", status + "X-Long: " + QByteArray(4 * limits.headBytes, 'a')},
        {"a line past the line limit", status + "X-Long: " + QByteArray(limits.lineBytes, 'a') + "\r\n\r\n"},
        {"many lines", manyLines},
        {"many interim answers", manyInterims},
        {"many trailers", manyTrailers},
        {"an endless chunk size line", status + "Transfer-Encoding: chunked\r\n\r\n1;" + QByteArray(4 * limits.lineBytes, 'x')},
    };
    for (const auto& c : cases) {
        // Byte by byte, in network-sized pieces, and all at once, so the limit must hold however
        // much of the head is offered in one call.
        for (const qsizetype pieceSize : {qsizetype(1), qsizetype(4096), c.input.size()}) {
            HttpResponseParser parser(limits);
            qsizetype used = 0;
            // used counts only what feed took, which is what the bound below checks.
            while (used < c.input.size() && !parser.failed() && !parser.complete())
                used += parser.feed(QByteArrayView(c.input).sliced(used, std::min(pieceSize, c.input.size() - used)),
                                    [](QByteArrayView) {});
            EXPECT_EQ(parser.error(), Error::headTooLarge) << c.name << ", pieces of " << pieceSize;
            // The trailers have a limit of their own, after a short head.
            EXPECT_LE(used, limits.headBytes + 64) << c.name << ", pieces of " << pieceSize;
            // Every head-limit failure maps to the transport layer's too-large error.
            EXPECT_EQ(HttpResponseParser::transportError(parser.error()), TransportError::tooLarge());
        }
    }
}

} // namespace
} // namespace quillery::ai
