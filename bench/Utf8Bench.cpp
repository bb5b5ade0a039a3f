#include "BenchText.h"

#include "base/LargeBuffers.h"
#include "base/Utf8.h"

#include <benchmark/benchmark.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <QThreadPool>

using namespace quillery;

namespace {

// Strict UTF-8 checking, decoding and encoding over 64 MB, beside Qt's converters on the same
// bytes. Arg: 0 the generated text (mostly ASCII, an accented letter every few words, an emoji
// now and then), 1 accented words, 2 emoji.

bench::TextShape shapeOf(benchmark::State& state)
{
    return state.range(0) == 0 ? bench::TextShape::plain : state.range(0) == 1 ? bench::TextShape::accented : bench::TextShape::emoji;
}

QString benchText(benchmark::State& state)
{
    constexpr qsizetype kUnits = 32 << 20;
    return state.range(0) == 0 ? bench::generatedText(kUnits) : bench::shapedText(shapeOf(state), kUnits);
}

void shapes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

void BM_Utf8Check(benchmark::State& state)
{
    const QByteArray bytes = benchText(state).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(isStrictUtf8(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8Check)->Apply(shapes);

void BM_Utf8Decode(benchmark::State& state)
{
    const QByteArray bytes = benchText(state).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeUtf8Strictly(bytes, ByteOrderMark::keep));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8Decode)->Apply(shapes);

// In pieces on the process's threads, as the command line checks and decodes its input.
void BM_Utf8CheckInPieces(benchmark::State& state)
{
    const QByteArray bytes = benchText(state).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(isStrictUtf8(bytes, *QThreadPool::globalInstance()));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8CheckInPieces)->Apply(shapes)->UseRealTime();

void BM_Utf8DecodeInPieces(benchmark::State& state)
{
    const QByteArray bytes = benchText(state).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeUtf8Strictly(bytes, ByteOrderMark::keep, *QThreadPool::globalInstance()));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8DecodeInPieces)->Apply(shapes)->UseRealTime();

void BM_Utf8DecodeQt(benchmark::State& state)
{
    const QByteArray bytes = benchText(state).toUtf8();
    for (auto _ : state) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // As decodeUtf8Strictly sizes its text, so that both pay the same for fresh memory.
        QString text(bytes.size(), Qt::Uninitialized);
        adviseHugePages(text.data(), std::size_t(text.size()) * sizeof(QChar));
        benchmark::DoNotOptimize(decoder.appendToBuffer(text.data(), bytes));
        benchmark::DoNotOptimize(decoder.hasError());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8DecodeQt)->Apply(shapes);

// Bytes processed are the UTF-8 bytes written.
void BM_Utf8Encode(benchmark::State& state)
{
    const QString text = benchText(state);
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    qsizetype written = 0;
    for (auto _ : state)
        written = encodeUtf8(text, bytes.data(), LoneSurrogate::questionMark) - bytes.constData();
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_Utf8Encode)->Apply(shapes);

// Blocks encoded on the process's threads and handed over in order, as the command line writes its
// result; the blocks are dropped where the command line writes them.
void BM_Utf8EncodeInBlocks(benchmark::State& state)
{
    const QString text = benchText(state);
    qsizetype written = 0;
    for (auto _ : state) {
        written = 0;
        encodeUtf8InBlocks(text, LoneSurrogate::questionMark, *QThreadPool::globalInstance(), [&](QByteArrayView block) {
            written += block.size();
            return true;
        });
    }
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_Utf8EncodeInBlocks)->Apply(shapes)->UseRealTime();

void BM_Utf8EncodeQt(benchmark::State& state)
{
    const QString text = benchText(state);
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    qsizetype written = 0;
    for (auto _ : state) {
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        written = encoder.appendToBuffer(bytes.data(), text) - bytes.constData();
    }
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_Utf8EncodeQt)->Apply(shapes);

} // namespace
