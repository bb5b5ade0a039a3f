#pragma once

// Reads one HTTP/1.1 response from the bytes of its connection: the status line, the headers, and
// a body framed by Content-Length, by chunked transfer coding, or by the end of the connection.
// Interim (1xx) responses are skipped. Everything it holds is bounded: a head larger than the
// limits fails as soon as the limit passes, however the bytes arrive, and sizes that overflow are
// refused. Line ends may be CRLF or a bare LF. No network and no threads: one parser per response.

#include "ai/client/HttpSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace quillery::ai {

struct HttpResponseLimits {
    // The status line and the headers together, interim responses included; the trailers of a
    // chunked body alike.
    qsizetype headBytes = 64 * 1024;
    // One line of the head or of the trailers, or a chunk's size line with its extensions.
    qsizetype lineBytes = 16 * 1024;
};

class HttpResponseParser {
public:
    enum class Error {
        none,
        headTooLarge,          // the head or the trailers passed a limit
        badStatusLine,
        badHeader,
        badContentLength,      // not a decimal number, too large, or several that differ
        badTransferEncoding,   // a coding besides chunked, which was never asked for
        badChunk,              // a chunk size that is no hex number or too large, or no line end after the data
        truncated,             // the connection ended before the response did
    };

    // A response to HEAD has no body whatever its headers say.
    explicit HttpResponseParser(HttpResponseLimits limits = {}, bool headRequest = false);

    using BodySink = std::function<void(QByteArrayView)>;

    // Reads from data and returns how much it used. Stops right after the head, so the caller can
    // look at it before any body comes; else reads all of data unless the response ended or
    // failed. Body bytes go to body as views into data. Nothing after an end or a failure.
    qsizetype feed(QByteArrayView data, const BodySink& body);
    // The connection ended: completes a body that runs to the end of the connection, fails any
    // other unfinished response as truncated.
    void finish();

    [[nodiscard]] bool headComplete() const { return headComplete_; }
    // Status and headers (names as sent, values without surrounding blanks); once headComplete().
    [[nodiscard]] const HttpResponse& response() const { return response_; }
    [[nodiscard]] bool complete() const { return state_ == State::done; }
    [[nodiscard]] Error error() const { return error_; }
    [[nodiscard]] bool failed() const { return error_ != Error::none; }

    // What the transport reports: too large for a head past its limits, a network failure
    // naming the fault otherwise.
    [[nodiscard]] static TransportError transportError(Error error);

private:
    enum class State { statusLine, headers, body, chunkSize, chunkData, chunkDataEnd, trailers, done, failed };
    enum class Framing { none, length, chunked, untilClose };

    // Takes bytes up to and including the next line feed into line_; true once the line is whole.
    bool takeLine(QByteArrayView data, qsizetype& used, qsizetype& sectionBytes);
    bool readStatusLine(QByteArrayView line);
    bool readHeaderLine(QByteArrayView line);
    // The head ended: picks the body's framing, or starts over after an interim response.
    void endHead();
    bool readChunkSize(QByteArrayView line);
    void fail(Error error);

    HttpResponseLimits limits_;
    bool headRequest_;
    State state_ = State::statusLine;
    Error error_ = Error::none;
    bool headComplete_ = false;
    HttpResponse response_;
    QByteArray line_;
    qsizetype headBytes_ = 0;
    qsizetype trailerBytes_ = 0;
    Framing framing_ = Framing::none;
    qint64 remaining_ = 0; // of the body or of the current chunk
};

} // namespace quillery::ai
