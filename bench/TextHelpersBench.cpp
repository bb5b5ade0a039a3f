/*
 * Times the shared text helpers (tokenizing, sentence splitting, case mapping, word splitting and
 * canonical keys) on generated text and on two crafted texts. Each BM_ function builds its text
 * once and passes it to runOver with a lambda. The lambda calls one helper and keeps its result
 * with DoNotOptimize. runOver repeats that lambda, calls bench::releaseFreedMemory after each pass
 * and reports bytes from the text's length. Every registration applies textSizes, giving two runs
 * each.
 */
#include "BenchText.h"

#include "text/CanonicalKey.h"
#include "text/CaseMapping.h"
#include "text/LexicalTokenizer.h"
#include "text/Lines.h"
#include "text/WordWalk.h"

#include <benchmark/benchmark.h>

#include <QSet>

using namespace quillery;

namespace {

// The shared text helpers over texts of state.range(0) UTF-16 units (8 Mi and 64 Mi: the time
// should grow about eightfold).

void textSizes(benchmark::internal::Benchmark* sizes)
{
    // These are the same sizes as the action benchmarks, 8,388,608 and 67,108,864 units, in
    // milliseconds.
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

// Mostly "ß" and capital sigmas: upper-casing doubles most of it.
QString sharpSText(qsizetype units)
{
    QString text;
    text.reserve(units + 16);
    // The line is 23 units long and the loop appends only whole lines, so the result can run up to
    // 22 units past units.
    const QString line = QString::fromUtf16(u"stra\u00DFe \u00DF\u00DF\u00DF\u00DF \u039F\u0394\u039F\u03A3 Gr\u00FC\u00DFe\n");
    while (text.size() < units)
        text += line;
    return text;
}

// Every accented letter decomposed, so canonicalKey has to compose them.
QString decomposedText(qsizetype units)
{
    QString text = bench::generatedText(units);
    // Each é and ï becomes a base letter plus a combining mark, one unit longer per replaced
    // letter, so the returned text is longer than units.
    text.replace(QChar(0x00E9), QString::fromUtf16(u"e\u0301"));
    text.replace(QChar(0x00EF), QString::fromUtf16(u"i\u0308"));
    return text;
}

// The text is held by reference. Callers pass a temporary, which lives until runOver returns, and
// every pass sees that same text.
template <typename Run>
void runOver(benchmark::State& state, const QString& text, Run&& run)
{
    for (auto _ : state) {
        run(text);
        // It takes state and runs after every pass, before the next pass starts.
        bench::releaseFreedMemory(state);
    }
    // This uses the text's actual length, so for decomposedText the count includes the units the
    // replacements added, not just state.range(0).
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_Tokens(benchmark::State& state)
{
    LexicalTokenizer tokenizer;
    runOver(state, bench::generatedText(state.range(0)), [&](const QString& text) {
        qsizetype words = 0;
        // The comparison yields 0 or 1, so tokens of every class are visited but only Word tokens
        // are counted.
        tokenizer.forEachToken(text, [&](const LexicalToken& token) { words += token.lexicalClass == LexicalClass::Word; });
        benchmark::DoNotOptimize(words);
    });
}

void BM_Sentences(benchmark::State& state)
{
    LexicalTokenizer tokenizer;
    runOver(state, bench::generatedText(state.range(0)), [&](const QString& text) {
        qsizetype sentences = 0;
        // Only the number of sentence views is kept; their contents are never read.
        tokenizer.forEachSentence(text, [&](QStringView) { ++sentences; });
        benchmark::DoNotOptimize(sentences);
    });
}

void BM_UpperCased(benchmark::State& state)
{
    runOver(state, bench::generatedText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(upperCased(text)); });
}

void BM_LowerCased(benchmark::State& state)
{
    runOver(state, bench::generatedText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(lowerCased(text)); });
}

void BM_UpperCasedSharpS(benchmark::State& state)
{
    // This is the same call as BM_UpperCased but on the sharp-s text, so the pair shows what the
    // longer mapping costs.
    runOver(state, sharpSText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(upperCased(text)); });
}

void BM_LowerCasedSharpS(benchmark::State& state)
{
    runOver(state, sharpSText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(lowerCased(text)); });
}

void BM_Capitalized(benchmark::State& state)
{
    runOver(state, bench::generatedText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(capitalized(text)); });
}

void BM_CapitalizedSharpS(benchmark::State& state)
{
    runOver(state, sharpSText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(capitalized(text)); });
}

void BM_WhitespaceSeparatedWords(benchmark::State& state)
{
    runOver(state, bench::generatedText(state.range(0)), [](const QString& text) {
        qsizetype units = 0;
        // The helper returns a trailing view; adding its size to the kept sum keeps that result in
        // use too.
        const QStringView tail = forEachWhitespaceSeparatedWord(text, [&](QStringView separators, QStringView word) {
            units += separators.size() + word.size();
        });
        benchmark::DoNotOptimize(units + tail.size());
    });
}

void BM_SplitIntoWords(benchmark::State& state)
{
    runOver(state, bench::generatedText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(splitIntoWords(text)); });
}

void BM_CanonicalKeyWhole(benchmark::State& state)
{
    runOver(state, bench::generatedText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(canonicalKey(text)); });
}

void BM_CanonicalKeyWholeDecomposed(benchmark::State& state)
{
    runOver(state, decomposedText(state.range(0)), [](const QString& text) { benchmark::DoNotOptimize(canonicalKey(text)); });
}

// One key per line into a hash set, as the removal of repeated lines does.
void BM_CanonicalKeyPerLine(benchmark::State& state)
{
    runOver(state, decomposedText(state.range(0)), [](const QString& text) {
        QSet<QString> seen;
        // The set keeps one entry per distinct key, and it is rebuilt each pass, so every pass
        // inserts from empty.
        forEachLine(text, [&](QStringView line) { seen.insert(canonicalKey(line)); });
        benchmark::DoNotOptimize(seen.size());
    });
}

} // namespace

// Thirteen registrations, each run at both sizes, give 26 runs in all.
BENCHMARK(BM_Tokens)->Apply(textSizes);
BENCHMARK(BM_Sentences)->Apply(textSizes);
BENCHMARK(BM_UpperCased)->Apply(textSizes);
BENCHMARK(BM_LowerCased)->Apply(textSizes);
BENCHMARK(BM_UpperCasedSharpS)->Apply(textSizes);
BENCHMARK(BM_LowerCasedSharpS)->Apply(textSizes);
BENCHMARK(BM_Capitalized)->Apply(textSizes);
BENCHMARK(BM_CapitalizedSharpS)->Apply(textSizes);
BENCHMARK(BM_WhitespaceSeparatedWords)->Apply(textSizes);
BENCHMARK(BM_SplitIntoWords)->Apply(textSizes);
BENCHMARK(BM_CanonicalKeyWhole)->Apply(textSizes);
BENCHMARK(BM_CanonicalKeyWholeDecomposed)->Apply(textSizes);
BENCHMARK(BM_CanonicalKeyPerLine)->Apply(textSizes);
