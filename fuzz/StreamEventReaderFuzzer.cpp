// The packet step of a streamed answer on arbitrary bytes, cut into packets of arbitrary sizes:
// it must neither crash nor grow without bound, must leave nothing waiting once the body ended,
// must report only the stream's own kinds of failure, and once it refused a packet as too large
// must refuse every later one.
//
// Input: one byte that picks the packet size (1 to 256 bytes), then the body.

#include "FuzzSupport.h"

#include "ai/client/StreamingSession.h"
#include "ai/model/ChatStreamResult.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype packetSize = qsizetype(data[0]) + 1;
    const QByteArrayView body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    bool completed = false;
    bool tooLarge = false;
    auto session = std::make_shared<ai::StreamingSession<ai::ChatStreamResult>>(ai::HttpRequest{}, nullptr);
    session->onProcessingError = [](auto&, ai::AIError error) {
        if (!std::holds_alternative<ai::StreamingError>(error) && !std::holds_alternative<ai::DecodingError>(error) &&
            !std::holds_alternative<ai::APIErrorResponse>(error))
            fuzz::fail("the packet step reported a failure that is not the stream's own");
    };
    session->onComplete = [&completed, &tooLarge](auto&, std::optional<ai::TransportError> error) {
        if (completed || (error && (!tooLarge || *error != ai::TransportError::tooLarge())))
            fuzz::fail("the end was reported twice, or with a transport error that never happened");
        completed = true;
    };

    for (qsizetype offset = 0; offset < body.size(); offset += packetSize) {
        const std::optional<ai::TransportError> stop = session->receive(body.sliced(offset, std::min(packetSize, body.size() - offset)));
        if (stop && *stop != ai::TransportError::tooLarge())
            fuzz::fail("the packet step ended the stream with an error other than too large");
        if (tooLarge && !stop)
            fuzz::fail("a packet was taken after the stream was refused as too large");
        tooLarge = tooLarge || stop;
        if (session->carried().size() > ai::StreamEventReader::kMaxEventLength)
            fuzz::fail("the carried text passed its cap");
    }
    session->complete(tooLarge ? std::optional(ai::TransportError::tooLarge()) : std::nullopt);
    if (!completed || !session->carried().isEmpty())
        fuzz::fail("text was left waiting after the end");
    return 0;
}
