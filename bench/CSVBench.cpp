/*
 * Times the CSV conversions, the CSV reader and the CSV writer on generated CSV of 8 Mi and 64 Mi
 * bytes, plus the reader on four pathological shapes. input() builds each document once per kind
 * and size and keeps it in a locked cache. The JSON document is made by converting generated CSV,
 * so its byte size differs from the requested one. runOnBytes and readAllRows hold the timed
 * loops, and every benchmark reports bytes processed so the results read as throughput.
 */
#include "BenchRun.h"
#include "FormatInputs.h"

#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "formats/csv/CSVReader.h"
#include "formats/csv/CSVWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <mutex>

using namespace quillery;

namespace {

// The inputs by name and size, made once. With QUILLERY_BENCH_FILES naming a folder, each is also
// written there (for example csv-8388608.csv) so that other tools can be timed on the same bytes.
const QByteArray& input(const char* kind, qsizetype bytes)
{
    // The lock keeps the lookup and the filling of the shared cache together if benchmark
    // functions run on more than one thread.
    static std::mutex mutex;
    static std::map<std::pair<std::string, qsizetype>, QByteArray> inputs;
    std::lock_guard lock(mutex);
    // operator[] inserts an empty entry on first use, so an empty value means the input is not
    // made yet.
    QByteArray& data = inputs[{kind, bytes}];
    if (!data.isEmpty())
        return data;
    const QByteArray csv = QByteArray::fromStdString(bench::generatedCsv(std::size_t(bytes)));
    // JSON input is the generated CSV converted with a comma delimiter, so both formats hold the
    // same records.
    if (qstrcmp(kind, "json") == 0)
        data = TextActionJSONtoCSV::csvToJson(QString::fromUtf8(csv), QStringLiteral(","), bench::benchRunContext()).toUtf8();
    else
        data = csv;
    if (const QByteArray folder = qgetenv("QUILLERY_BENCH_FILES"); !folder.isEmpty()) {
        QFile file(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("%1-%2.%1").arg(QLatin1String(kind)).arg(bytes)));
        // A file that cannot be opened is skipped without a message, and the benchmark still runs
        // on the in-memory data.
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
    }
    return data;
}

// An action as the command line runs it: UTF-8 in, UTF-8 out.
template <typename Transform>
void runOnBytes(benchmark::State& state, const QByteArray& bytes, Transform transform)
{
    for (auto _ : state) {
        // The decode and the final toUtf8 sit inside the loop, so both conversions are timed along
        // with the action.
        const QString text = QString::fromUtf8(bytes);
        benchmark::DoNotOptimize(transform(text).toUtf8());
    }
    // Throughput is counted in UTF-8 input bytes, so it is the real size of the JSON input and not
    // the requested size.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_CSVToJSON(benchmark::State& state)
{
    runOnBytes(state, input("csv", state.range(0)),
               [](const QString& text) { return TextActionJSONtoCSV::csvToJson(text, QStringLiteral(","), bench::benchRunContext()); });
}

void BM_JSONToCSV(benchmark::State& state)
{
    runOnBytes(state, input("json", state.range(0)),
               [](const QString& text) { return TextActionJSONtoCSV::jsonToCsv(text, QStringLiteral(","), bench::benchRunContext()); });
}

void BM_CSVToMarkdown(benchmark::State& state)
{
    runOnBytes(state, input("csv", state.range(0)), [](const QString& text) {
        return TextActionCSVtoMarkdown::table(text, {true, QStringLiteral(",")}, bench::benchRunContext());
    });
}

// The reader alone over a text.
void readAllRows(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        // The reader is built anew each iteration with default options, so its setup cost is timed
        // too.
        csv::CSVResult<csv::CSVReader> reader = csv::CSVReader::fromString(text, {});
        qsizetype fields = 0;
        // Summing row sizes gives DoNotOptimize a value that depends on every row.
        reader->forEachRow([&](const QStringList& row) { fields += row.size(); });
        benchmark::DoNotOptimize(fields);
    }
    // The text is UTF-16, so units are doubled to give in-memory bytes rather than UTF-8 bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_CSVReader(benchmark::State& state)
{
    readAllRows(state, QString::fromUtf8(input("csv", state.range(0))));
}

// Hostile shapes: everything on one line, one quoted field, a quote never closed, empty lines.
void BM_CSVReaderShapes(benchmark::State& state, int shape)
{
    const qsizetype size = state.range(0);
    QString text;
    switch (shape) {
    // size / 2 copies of 'x', each turned into "a,", give about size units with no line break; for
    // 8 Mi that is 4 Mi fields on one row.
    case 0: text = QString(size / 2, u'x').replace(u'x', u"a,"_qs); break;
    // Two quotes around size - 2 letters make one field of exactly size units.
    case 1: text = u'"' + QString(size - 2, u'q') + u'"'; break;
    // An opening quote followed by size - 1 commas, never closed, so every comma lies inside the
    // open quote.
    case 2: text = u'"' + QString(size - 1, u','); break;
    // Every unit is a line feed, so the reader sees size empty lines.
    default: text = QString(size, u'\n'); break;
    }
    readAllRows(state, text);
}

// The writer alone: the reader's rows into an in-memory UTF-8 stream.
void BM_CSVWriter(benchmark::State& state)
{
    std::vector<QStringList> rows;
    csv::CSVResult<csv::CSVReader> reader = csv::CSVReader::fromString(QString::fromUtf8(input("csv", state.range(0))), {});
    // The rows are read once outside the loop, so only writing is timed.
    reader->forEachRow([&](const QStringList& row) { rows.push_back(row); });
    qint64 written = 0;
    for (auto _ : state) {
        // A fresh stream each iteration keeps output from piling up, and written ends up holding
        // one pass's UTF-8 size.
        auto memory = std::make_shared<csv::MemoryOutputStream>();
        csv::CSVResult<csv::CSVWriter> writer = csv::CSVWriter::create(memory);
        for (const QStringList& row : rows)
            benchmark::DoNotOptimize(writer->writeRow(row));
        written = memory->data().size();
    }
    state.SetBytesProcessed(state.iterations() * written);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    // 8 Mi and 64 Mi, with at least one second of warm-up and two seconds of timing for each.
    benchmark->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
}

} // namespace

BENCHMARK(BM_CSVToJSON)->Apply(sizes);
BENCHMARK(BM_JSONToCSV)->Apply(sizes);
BENCHMARK(BM_CSVToMarkdown)->Apply(sizes);
BENCHMARK(BM_CSVReader)->Apply(sizes);
BENCHMARK(BM_CSVWriter)->Apply(sizes);
BENCHMARK_CAPTURE(BM_CSVReaderShapes, oneLine, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_CSVReaderShapes, oneQuotedField, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_CSVReaderShapes, unclosedQuote, 2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_CSVReaderShapes, emptyLines, 3)->Apply(sizes);
