#include "BenchText.h"

#include "media/QRCode.h"
#include "media/QRCodeText.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// Drawing the largest text a result's QR code holds (2,222 bytes) at 500 × 500 points and scale 2:
// 1000 × 1000 pixels. A fresh description each time, so the cache does not answer.
void BM_QRCodeMakeImage(benchmark::State& state)
{
    const QByteArray message = QString(u'é').repeated(1111).toUtf8();
    for (auto _ : state) {
        const QRCode code(message, QRCode::InputCorrection::low,
                          {.color = Qt::black,
                           .backgroundColor = Qt::white,
                           .size = QRCodeAppearance::kDefaultSize,
                           .scale = 2});
        const QRCode::ImageResult result = code.makeImage();
        if (result.hasError())
            state.SkipWithError("no image");
        benchmark::DoNotOptimize(result.image().constBits());
    }
}
BENCHMARK(BM_QRCodeMakeImage)->Unit(benchmark::kMillisecond);

// A result of about `units` UTF-16 units behind the QR-code marker: ASCII words (kind 0),
// characters that each carry 4,000 combining marks (kind 1), or one character made of a letter
// and all the marks (kind 2). A character may then outweigh the byte limit on its own.
QString qrResult(qsizetype units, int kind)
{
    QString text = QStringLiteral("[<_QR-Code_>]");
    text.reserve(units + 16);
    if (kind == 0) {
        while (text.size() < units)
            text += QStringLiteral("lorem ipsum dolor sit amet ");
        return text;
    }
    if (kind == 2) {
        text += u'e';
        text += QString(QChar(0x0301)).repeated(units);
        return text;
    }
    const QString character = u'e' + QString(QChar(0x0301)).repeated(4000);
    while (text.size() < units)
        text += character;
    return text;
}

void BM_QRCodeTextPreparation(benchmark::State& state)
{
    const QString result = qrResult(state.range(0), int(state.range(1)));
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = prepareQRCodeText(result);
        benchmark::DoNotOptimize(bytes);
        bench::releaseFreedMemory(state);
    }
}
BENCHMARK(BM_QRCodeTextPreparation)
    ->ArgNames({"units", "marks"})
    ->ArgsProduct({{8 << 20, 64 << 20}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
