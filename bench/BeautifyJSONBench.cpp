#include "base/Json.h"
#include "actions/formats/TextActionJSON.h"
#include "BenchRun.h"
#include "FormatInputs.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

using namespace quillery;
using quillery::bench::generatedJson;

namespace {

// One object with very many members: linear reading keeps this close to generatedJson records.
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
        benchmark::DoNotOptimize(TextActionJSON::beautify(text, bench::benchRunContext()));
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

// The same layout written straight from the reader's events into a text.
void BM_JsonWritePrettyText(benchmark::State& state, std::string (*generate)(std::size_t))
{
    const std::string text = generate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::writePrettyText(QByteArrayView(text.data(), qsizetype(text.size())), {},
                                                       OutputLimit(kOutputLimit)));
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
BENCHMARK_CAPTURE(BM_JsonWritePrettyText, records, generatedJson)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_JsonWritePrettyText, wideObject, generatedWideObject)
    ->Arg(8 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_PlainParseAndDump)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
