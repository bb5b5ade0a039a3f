// Composing what the AI actions send, for large inputs: one UTF-8 copy of the text, beside a plain
// toUtf8() of the same text as the yardstick.

#include "BenchText.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionGenerateImage.h"

namespace {

using namespace quillery;

void BM_ComposeChatMessage(benchmark::State& state)
{
    // The text is built once, outside the loop, so only composing is timed.
    const QString text = bench::generatedText(state.range(0));
    const QString prompt = QStringLiteral("Summarise");
    // DoNotOptimize keeps the composed result from being discarded as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(TextActionChatGPT::composeMessage(prompt, text));
    // The range counts UTF-16 units of two bytes each, so an argument of 8 << 20 reports 16 MiB
    // per iteration.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_ComposeImagePrompt(benchmark::State& state)
{
    const QString text = bench::generatedText(state.range(0));
    const QString prompt = QStringLiteral("A red fox");
    for (auto _ : state)
        benchmark::DoNotOptimize(TextActionGenerateImage::composePrompt(prompt, text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0) * 2);
}

// Gives the cost of a single conversion, for judging how much composing adds on top of it.
void BM_TextToUtf8(benchmark::State& state)
{
    const QString text = bench::generatedText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.toUtf8());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0) * 2);
}

} // namespace

// 8 << 20 is 8,388,608 units and 64 << 20 is 67,108,864; wall-clock time is measured, so
// allocation and page faults are included.
BENCHMARK(BM_ComposeChatMessage)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposeImagePrompt)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextToUtf8)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
