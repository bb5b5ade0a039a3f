// The HTTP response reader on arbitrary bytes, cut into pieces of arbitrary sizes: it must neither
// crash nor hold more than its limits, must always take something from a piece until the response
// ended or failed, and must read the same response however the bytes are cut.
//
// Input: one byte: its low 7 bits pick the piece size (1 to 128 bytes), its high bit marks the
// response to a HEAD request; then the bytes of the connection.

#include "FuzzSupport.h"

#include "ai/network/HttpResponseParser.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

namespace {

// Small enough that inputs reach them.
constexpr ai::HttpResponseLimits kLimits{512, 128};

struct Read {
    ai::HttpResponseParser::Error error = ai::HttpResponseParser::Error::none;
    bool complete = false;
    int status = 0;
    ai::HttpHeaders headers;
    QByteArray body;
};

Read readResponse(QByteArrayView input, qsizetype pieceSize, bool headRequest)
{
    ai::HttpResponseParser parser(kLimits, headRequest);
    Read read;
    const auto body = [&read](QByteArrayView bytes) {
        if (bytes.isEmpty())
            fuzz::fail("an empty piece of body was handed over");
        read.body += bytes;
    };
    for (qsizetype offset = 0; offset < input.size() && !parser.failed() && !parser.complete();) {
        const QByteArrayView piece = input.sliced(offset, std::min(pieceSize, input.size() - offset));
        qsizetype used = 0;
        while (used < piece.size() && !parser.failed() && !parser.complete()) {
            const qsizetype step = parser.feed(piece.sliced(used), body);
            if (step <= 0 && !parser.failed() && !parser.complete())
                fuzz::fail("the reader took nothing from a piece", fuzz::hex(piece.sliced(used)));
            if (step < 0 || step > piece.size() - used)
                fuzz::fail("the reader took more than it was given");
            used += step;
        }
        offset += used;
        if (used < piece.size())
            break;
    }
    if (parser.failed() && parser.feed("x", body) != 0)
        fuzz::fail("the reader went on after failing");
    parser.finish();
    read.error = parser.error();
    read.complete = parser.complete();
    if (read.complete == parser.failed())
        fuzz::fail("the reader ended neither complete nor failed, or both");
    if (parser.headComplete()) {
        read.status = parser.response().statusCode;
        read.headers = parser.response().headers;
        qsizetype headBytes = 0;
        for (const auto& [name, value] : read.headers)
            headBytes += name.size() + value.size();
        if (read.status < 200 || read.status > 999 || headBytes > kLimits.headBytes)
            fuzz::fail("the head holds an interim status or more than its limit");
    } else if (read.complete) {
        fuzz::fail("a response completed without a head");
    }
    if (read.body.size() > input.size())
        fuzz::fail("the body is larger than the input");
    return read;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype pieceSize = qsizetype(data[0] & 0x7f) + 1;
    const bool headRequest = (data[0] & 0x80) != 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Read cut = readResponse(input, pieceSize, headRequest);
    const Read whole = readResponse(input, input.size() + 1, headRequest);
    if (cut.error != whole.error || cut.complete != whole.complete || cut.status != whole.status ||
        cut.headers != whole.headers || cut.body != whole.body)
        fuzz::fail("the response reads differently cut into pieces", fuzz::hex(input.first(std::min<qsizetype>(input.size(), 256))));
    return 0;
}
