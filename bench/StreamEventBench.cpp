// The packet step of a streamed answer: a stream of chat chunks fed in 16 KB packets, as the network
// hands them over, at 8 MB and 64 MB (the larger should take at most 9 × the time of the smaller),
// a body that never parses, which must stay linear and end at the event-length limit, and one
// long event (a 512 KB chunk) arriving in small packets, whose carried text must not be read again
// from its start on every packet.

#include "ai/client/StreamingSession.h"
#include "ai/model/ChatStreamResult.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

constexpr qsizetype kPacketBytes = 16 * 1024;

// "data: {chunk}\n\n" events up to the size, then the marker.
QByteArray chatStreamBody(qsizetype size)
{
    const QByteArray event =
        R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4",)"
        R"("choices":[{"index":0,"delta":{"content":"Quillery streams words, one by one. "},"finish_reason":null}]})"
        "\n\n";
    QByteArray body;
    body.reserve(size + event.size());
    while (body.size() + event.size() <= size)
        body.append(event);
    body.append("data: [DONE]\n\n");
    return body;
}

struct Counts {
    std::int64_t records = 0;
    std::int64_t errors = 0;
    bool tooLarge = false;
};

Counts feedInPackets(const QByteArray& body, qsizetype packetBytes = kPacketBytes)
{
    Counts counts;
    auto session = std::make_shared<ai::StreamingSession<ai::ChatStreamResult>>(ai::HttpRequest{}, nullptr);
    session->onReceiveContent = [&counts](auto&, ai::ChatStreamResult) { ++counts.records; };
    session->onProcessingError = [&counts](auto&, ai::AIError) { ++counts.errors; };
    for (qsizetype offset = 0; offset < body.size() && !counts.tooLarge; offset += packetBytes)
        counts.tooLarge = session->receive(QByteArrayView(body).sliced(offset, std::min(packetBytes, body.size() - offset))) ==
                          ai::TransportError::tooLarge();
    session->complete(std::nullopt);
    return counts;
}

void BM_StreamPacketStepChatChunks(benchmark::State& state)
{
    const QByteArray body = chatStreamBody(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        const Counts counts = feedInPackets(body);
        if (counts.errors != 0 || counts.records == 0)
            state.SkipWithError("the stream did not read");
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_StreamPacketStepChatChunks)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamPacketStepNeverParses(benchmark::State& state)
{
    // One event that never closes: carried from packet to packet until the body ends (8 MB) or the
    // event passes the limit (64 MB).
    QByteArray body = "data: {\"id\":\"";
    body.append(QByteArray(state.range(0) * 1024 * 1024, 'x'));
    for (auto _ : state) {
        const Counts counts = feedInPackets(body);
        if (counts.records != 0 || (counts.errors == 0 && !counts.tooLarge))
            state.SkipWithError("the body read");
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_StreamPacketStepNeverParses)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamPacketStepLongEvent(benchmark::State& state)
{
    // Two events: one chat chunk whose content is 512 KB, then the marker, in packets of the given size.
    QByteArray body = R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4",)"
                      R"("choices":[{"index":0,"delta":{"content":")";
    while (body.size() < 512 * 1024)
        body.append(R"(words {with} [brackets] and \"quotes\" )");
    body.append(R"("},"finish_reason":null}]})" "\n\ndata: [DONE]\n\n");
    for (auto _ : state) {
        const Counts counts = feedInPackets(body, state.range(0));
        if (counts.errors != 0 || counts.records != 1)
            state.SkipWithError("the stream did not read");
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_StreamPacketStepLongEvent)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
