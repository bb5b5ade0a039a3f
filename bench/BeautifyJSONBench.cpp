#include "base/Json.h"
#include "actions/formats/TextActionJSON.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

using namespace quillery;

namespace {

// A reproducible compact JSON document of about `bytes` bytes: an array of small records with
// integers, doubles, Bools, null, nested containers, escapes and non-ASCII text.
std::string generatedJson(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "x/y", "na\\\"ive", "42", "\xf0\x9f\x98\x80"};
    std::string text = "[";
    text.reserve(bytes + 256);
    std::uint32_t state = 1;
    const auto draw = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int id = 0; text.size() < bytes; ++id) {
        if (id > 0)
            text += ',';
        text += "{\"id\":" + std::to_string(id);
        text += ",\"name\":\"" + std::string(words[draw() % std::size(words)]) + ' ' + words[draw() % std::size(words)] + '"';
        text += ",\"price\":" + std::to_string(draw() % 100000) + '.' + std::to_string(draw() % 100);
        text += ",\"active\":" + std::string(draw() % 2 ? "true" : "false");
        text += ",\"tags\":[\"" + std::string(words[draw() % std::size(words)]) + "\",\"t" + std::to_string(draw() % 10) + "\"]";
        text += ",\"meta\":{\"parent\":null,\"scores\":[" + std::to_string(draw() % 1000) + ",-" +
                std::to_string(draw() % 1000) + "],\"empty\":{}}}";
    }
    text += ']';
    return text;
}

// One object with very many members: linear reading keeps this close to the records above.
std::string generatedWideObject(std::size_t bytes)
{
    std::string text = "{";
    for (int i = 0; text.size() < bytes; ++i)
        text += (i > 0 ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    text += '}';
    return text;
}

// The action as a workflow runs it: text in, text out, UTF-16 conversions included.
void BM_BeautifyJSONAction(benchmark::State& state)
{
    const QString text = QString::fromStdString(generatedJson(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextActionJSON::beautify(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Our reader and pretty writer on UTF-8 bytes.
void BM_JsonParseAndWritePretty(benchmark::State& state, std::string (*generate)(std::size_t))
{
    const std::string text = generate(state.range(0));
    for (auto _ : state) {
        const auto parsed = json::parse(QByteArrayView(text.data(), qsizetype(text.size())));
        benchmark::DoNotOptimize(json::write(*parsed, {.pretty = true}));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The yardstick: the JSON library's own parse and indented dump of the same bytes.
void BM_PlainParseAndDump(benchmark::State& state)
{
    const std::string text = generatedJson(state.range(0));
    for (auto _ : state) {
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(parsed.dump(2));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// A warm-up run first, so that first-touch page faults of the large buffers are not measured, and
// several iterations where the size allows.
BENCHMARK(BM_BeautifyJSONAction)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_JsonParseAndWritePretty, records, generatedJson)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_JsonParseAndWritePretty, wideObject, generatedWideObject)
    ->Arg(8 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_PlainParseAndDump)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
