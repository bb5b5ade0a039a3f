/*
 * Parses one HTTP/1.1 response as a state machine that feed() drives through the status line, the
 * headers, and then the body states until done or failed. takeLine() gathers one line at a time
 * into line_ across calls, counting its bytes against the line limit and against a per-section
 * total. endHead() then chooses the framing and the next state from the status and the headers.
 * finish() settles the state once the connection closes. fail() records the error and moves to a
 * final state that makes every later feed() return at once.
 */
#include "ai/network/HttpResponseParser.h"

#include "base/HexDigit.h"

#include <cstring>
#include <limits>

namespace quillery::ai {

namespace {

// Sizes beyond this are refused rather than computed: no body can be that large, and checking
// before each step keeps the arithmetic from overflowing.
constexpr qint64 kMaxSize = std::numeric_limits<qint64>::max() / 16;

// The extra NUL test is needed because strchr also matches the string's own terminator.
bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are stripped; line ends have already been removed by withoutLineEnd.
QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Field values may hold any byte but the line's own ends and NUL.
bool isValidValue(QByteArrayView value)
{
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// The decimal number, or -1 when it is none or too large.
qint64 decimalSize(QByteArrayView text)
{
    // Returns -1 for empty text or any non-digit, so "12" gives 12 while "" and "1a" give -1;
    // testing value > kMaxSize / 10 before multiplying keeps the result within kMaxSize.
    if (text.isEmpty())
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > kMaxSize / 10)
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The line without its line end (CRLF or LF).
QByteArrayView withoutLineEnd(QByteArrayView line)
{
    // Callers pass only whole lines from takeLine, so the last byte is always the LF; "Foo\r\n"
    // and "Foo\n" both give "Foo".
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

HttpResponseParser::HttpResponseParser(HttpResponseLimits limits, bool headRequest)
    : limits_(limits), headRequest_(headRequest)
{
}

void HttpResponseParser::fail(Error error)
{
    error_ = error;
    state_ = State::failed;
    // Dropping the partial line means a failed parser holds no leftover bytes.
    line_.clear();
}

bool HttpResponseParser::takeLine(QByteArrayView data, qsizetype& used, qsizetype& sectionBytes)
{
    const QByteArrayView rest = data.sliced(used);
    const char* end = static_cast<const char*>(std::memchr(rest.data(), '\n', size_t(rest.size())));
    // The length includes the LF; without one the whole rest is taken and false is returned, so
    // the next feed continues the same line.
    const qsizetype length = end ? qsizetype(end - rest.data()) + 1 : rest.size();
    // Checked before copying: a head sent as one endless line costs no more than the limit.
    if (line_.size() + length > limits_.lineBytes || sectionBytes + length > limits_.headBytes) {
        fail(Error::headTooLarge);
        return false;
    }
    line_.append(rest.first(length));
    used += length;
    sectionBytes += length;
    return end != nullptr;
}

bool HttpResponseParser::readStatusLine(QByteArrayView line)
{
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || (line[7] != '0' && line[7] != '1') || line[8] != ' ')
        return false;
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        status = status * 10 + (line[i] - '0');
    }
    // A code such as "099" fails the check against 100, and any reason text must begin with a
    // space.
    if (status < 100 || (line.size() > 12 && line[12] != ' ') || !isValidValue(line.sliced(12)))
        return false;
    // Each status line starts a fresh header list, so the headers of an interim response are
    // discarded.
    response_ = HttpResponse{status, {}};
    return true;
}

bool HttpResponseParser::readHeaderLine(QByteArrayView line)
{
    // A folded line continues the value before it.
    if (isBlank(line.front())) {
        // A folded line needs an earlier header and is joined with one space, so "a" followed by "
        // b" becomes "a b".
        if (response_.headers.empty() || !isValidValue(line))
            return false;
        QByteArray& value = response_.headers.back().second;
        const QByteArrayView more = trimmedBlanks(line);
        if (!more.isEmpty())
            value.append(value.isEmpty() ? QByteArrayView() : QByteArrayView(" ")).append(more);
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // A missing colon or an empty name, where the colon is at index 0, rejects the line.
    if (colon <= 0)
        return false;
    const QByteArrayView name = line.first(colon);
    for (const char c : name) {
        if (!isTokenChar(c))
            return false;
    }
    const QByteArrayView value = trimmedBlanks(line.sliced(colon + 1));
    if (!isValidValue(value))
        return false;
    response_.headers.emplace_back(name.toByteArray(), value.toByteArray());
    return true;
}

void HttpResponseParser::endHead()
{
    const int status = response_.statusCode;
    // headBytes_ is not reset here, so interim heads count toward the same head limit.
    if (status < 200) {
        // An interim answer; the real one follows, within what is left of the head's limit.
        state_ = State::statusLine;
        return;
    }
    headComplete_ = true;
    state_ = State::body;
    // HEAD responses and 204 and 304 responses carry no body, whatever their headers say.
    if (headRequest_ || status == 204 || status == 304) {
        framing_ = Framing::none;
        state_ = State::done;
        return;
    }

    QByteArray codings;
    qint64 length = -1;
    for (const auto& [name, value] : response_.headers) {
        if (QByteArrayView(name).compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Values from every Transfer-Encoding header are joined with commas so they can be
            // checked as one list.
            codings += value + ',';
        } else if (QByteArrayView(name).compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Repeats, in one header or several, must agree.
            for (const QByteArray& item : value.split(',')) {
                // "5, 5" is accepted; "5, 6", an empty item or a non-number fails.
                const qint64 size = decimalSize(trimmedBlanks(item));
                if (size < 0 || (length >= 0 && size != length))
                    return fail(Error::badContentLength);
                length = size;
            }
        }
    }
    if (!codings.isEmpty()) {
        // Only chunked, which every HTTP/1.1 server may use; the length is then ignored.
        int chunked = 0;
        // "chunked" and ", chunked" pass, while "gzip, chunked" and "chunked, chunked" fail.
        for (const QByteArray& coding : codings.split(',')) {
            const QByteArrayView trimmed = trimmedBlanks(coding);
            if (trimmed.isEmpty())
                continue;
            if (trimmed.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(Error::badTransferEncoding);
            ++chunked;
        }
        if (chunked != 1)
            return fail(Error::badTransferEncoding);
        framing_ = Framing::chunked;
        state_ = State::chunkSize;
        return;
    }
    if (length >= 0) {
        framing_ = Framing::length;
        remaining_ = length;
        // A zero length finishes the response at once, with no body bytes expected.
        if (length == 0)
            state_ = State::done;
        return;
    }
    // With neither header the body runs until the connection closes, and only finish() can
    // complete it.
    framing_ = Framing::untilClose;
}

bool HttpResponseParser::readChunkSize(QByteArrayView line)
{
    // 1*HEXDIG [blanks] [";" extensions]; the extensions mean nothing to us.
    qint64 size = 0;
    qsizetype i = 0;
    for (; i < line.size() && hexDigitValue(line[i]) >= 0; ++i) {
        // The bound is checked before the multiply by 16, so the size cannot overflow.
        if (size > kMaxSize / 16)
            return false;
        size = size * 16 + hexDigitValue(line[i]);
    }
    // "1a;x=y" gives 26 and moves to chunkData, "0" moves to the trailers, and a line with no
    // leading hex digit fails.
    if (i == 0)
        return false;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i < line.size() && (line[i] != ';' || !isValidValue(line.sliced(i))))
        return false;
    remaining_ = size;
    state_ = size == 0 ? State::trailers : State::chunkData;
    return true;
}

qsizetype HttpResponseParser::feed(QByteArrayView data, const BodySink& body)
{
    qsizetype used = 0;
    while (used < data.size()) {
        switch (state_) {
        case State::statusLine:
        case State::headers: {
            // When no full line has arrived yet, all the bytes were taken into line_ and the
            // parser waits for more.
            if (!takeLine(data, used, headBytes_))
                return used;
            const QByteArrayView line = withoutLineEnd(line_);
            const bool ok = state_ == State::statusLine ? readStatusLine(line)
                          : line.isEmpty()              ? true
                                                        : readHeaderLine(line);
            if (!ok) {
                fail(state_ == State::statusLine ? Error::badStatusLine : Error::badHeader);
                return used;
            }
            // Only an empty line in the headers state ends the head; an empty status line has
            // already failed.
            const bool headEnded = state_ == State::headers && line.isEmpty();
            line_.clear();
            if (!headEnded) {
                state_ = State::headers;
                continue;
            }
            endHead();
            // Returning here lets the caller look at the head before any body byte; after an
            // interim response parsing goes on with the next status line.
            if (headComplete_)
                return used;
            continue;
        }
        case State::body:
        case State::chunkData: {
            qsizetype take = data.size() - used;
            if (framing_ == Framing::length || state_ == State::chunkData)
                take = qsizetype(std::min<qint64>(take, remaining_));
            body(data.sliced(used, take));
            used += take;
            if (framing_ == Framing::untilClose)
                continue;
            remaining_ -= take;
            if (remaining_ == 0)
                state_ = state_ == State::chunkData ? State::chunkDataEnd : State::done;
            continue;
        }
        case State::chunkSize:
        case State::chunkDataEnd: {
            // A fresh counter on each call leaves only the line limit in force, which line_
            // enforces across feeds.
            qsizetype lineBytes = 0; // the line limit alone bounds these
            if (!takeLine(data, used, lineBytes))
                return used;
            const QByteArrayView line = withoutLineEnd(line_);
            // After chunk data, only an empty line is accepted.
            const bool ok = state_ == State::chunkSize ? readChunkSize(line) : line.isEmpty();
            line_.clear();
            if (!ok) {
                fail(Error::badChunk);
                return used;
            }
            if (state_ == State::chunkDataEnd)
                state_ = State::chunkSize;
            continue;
        }
        case State::trailers: {
            if (!takeLine(data, used, trailerBytes_))
                return used;
            const QByteArrayView line = withoutLineEnd(line_);
            // Trailers are read for their framing only: nothing here asks for them.
            const bool ok = line.isEmpty() || (!isBlank(line.front()) && line.indexOf(':') > 0 && isValidValue(line));
            line_.clear();
            if (!ok) {
                fail(Error::badHeader);
                return used;
            }
            if (line.isEmpty())
                state_ = State::done;
            continue;
        }
        case State::done:
        case State::failed:
            return used;
        }
    }
    return used;
}

void HttpResponseParser::finish()
{
    if (state_ == State::done || state_ == State::failed)
        return;
    // Only a body that runs to close finishes cleanly; a partial head, a short length body or an
    // open chunk is reported as truncated.
    if (state_ == State::body && framing_ == Framing::untilClose)
        state_ = State::done;
    else
        fail(Error::truncated);
}

TransportError HttpResponseParser::transportError(Error error)
{
    const auto network = [](const char* what) {
        return TransportError{TransportError::Kind::network, QString::fromLatin1(what)};
    };
    switch (error) {
    case Error::headTooLarge:
        return TransportError::tooLarge();
    case Error::badStatusLine:
        return network("The server's answer is not HTTP.");
    case Error::badHeader:
        return network("The server's answer has a malformed header.");
    case Error::badContentLength:
        return network("The server's answer has an invalid length.");
    case Error::badTransferEncoding:
        return network("The server's answer has an unsupported transfer coding.");
    case Error::badChunk:
        return network("The server's answer has a malformed chunk.");
    case Error::truncated:
        return network("The connection closed before the answer ended.");
    // Error::none has no message of its own and gets the general one below.
    case Error::none:
        break;
    }
    return network("The server's answer is invalid.");
}

} // namespace quillery::ai
