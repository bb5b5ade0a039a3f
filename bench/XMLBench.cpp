#include "BenchRun.h"
#include "BenchText.h"
#include "FormatInputs.h"

#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "formats/xml/SimpleXMLParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

using namespace quillery;

namespace {

// The generated document of a size, also written to a file in the temporary folder for the tool
// that is timed beside the actions (and for timing by hand).
struct Document {
    QString text;
    QByteArray bytes;
    QString path;
};

const Document& document(std::int64_t bytes)
{
    static std::map<std::int64_t, Document> documents;
    auto found = documents.find(bytes);
    if (found != documents.end())
        return found->second;
    Document generated;
    generated.bytes = QByteArray::fromStdString(bench::generatedXml(std::size_t(bytes)));
    generated.text = QString::fromUtf8(generated.bytes);
    generated.path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                         .filePath(QStringLiteral("quillery-xml-bench-%1.xml").arg(bytes));
    QFile file(generated.path);
    if (file.open(QIODevice::WriteOnly))
        file.write(generated.bytes);
    return documents.emplace(bytes, std::move(generated)).first->second;
}

// Times an action as a workflow runs it (text in, text out, UTF-16 conversions included) on a text
// of state.range(0) bytes.
void timeAction(benchmark::State& state, QString (*action)(const QString&, const RunContext&), const QString& text)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(action(text, bench::benchRunContext()));
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BeautifyXMLAction(benchmark::State& state)
{
    timeAction(state, TextActionXML::beautify, document(state.range(0)).text);
}

void BM_XMLtoJSONAction(benchmark::State& state)
{
    timeAction(state, TextActionXMLtoJSON::convert, document(state.range(0)).text);
}

// Reading UTF-8 bytes into the model alone.
void BM_XMLParseIntoModel(benchmark::State& state)
{
    const QByteArray& bytes = document(state.range(0)).bytes;
    for (auto _ : state) {
        {
            xml::SimpleXMLParser parser(bytes);
            benchmark::DoNotOptimize(parser.parse());
            benchmark::DoNotOptimize(parser.root());
        }
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Two extreme shapes, each as one document of `bytes` bytes: one text, and same-named siblings
// (10⁶ of them at 8 MB).
QString longTextDocument(std::int64_t bytes)
{
    return QStringLiteral("<r>") + QString(bytes - 7, u'y') + QStringLiteral("</r>");
}

QString siblingsDocument(std::int64_t bytes)
{
    const QString sibling = QStringLiteral("<c>1</c>");
    return QStringLiteral("<r>") + sibling.repeated((bytes - 7) / sibling.size()) + QStringLiteral("</r>");
}

void BM_XMLtoJSONShape(benchmark::State& state, QString (*generate)(std::int64_t))
{
    timeAction(state, TextActionXMLtoJSON::convert, generate(state.range(0)));
}

// Documents that write with named entities, a reference to a one-character entity every 5 bytes
// or so (as documents that write Greek by the ISO entity names); that keep curly double quotes in
// their texts and read as they are; and that type their attribute values with curly double quotes,
// which read only once those are made straight.
QString namedEntitiesDocument(std::int64_t bytes)
{
    const QString paragraph = QStringLiteral("<p>") + QStringLiteral("&agr;&bgr; ").repeated(20) + QStringLiteral("</p>\n");
    return QStringLiteral("<!DOCTYPE r [<!ENTITY agr \"\u03B1\"><!ENTITY bgr \"\u03B2\">]><r>") +
           paragraph.repeated(bytes / paragraph.size()) + QStringLiteral("</r>");
}

QString curlyQuotesInTextDocument(std::int64_t bytes)
{
    const QString paragraph = QStringLiteral("<p class=\"q\">He said \u201Cyes\u201D, then left.</p>\n");
    return QStringLiteral("<r>") + paragraph.repeated(bytes / paragraph.size()) + QStringLiteral("</r>");
}

QString curlyQuotedAttributesDocument(std::int64_t bytes)
{
    const QString paragraph = QStringLiteral("<p class=\u201Cq\u201D>He said \u201Cyes\u201D, then left.</p>\n");
    return QStringLiteral("<r>") + paragraph.repeated(bytes / paragraph.size()) + QStringLiteral("</r>");
}

void BM_BeautifyXMLShape(benchmark::State& state, QString (*generate)(std::int64_t))
{
    timeAction(state, TextActionXML::beautify, generate(state.range(0)));
}

// The yardstick: `xmllint --format` on the same document's file, its output thrown away, timed as
// a whole process (its start and the file reading included).
void BM_XmllintFormat(benchmark::State& state)
{
    const QString& path = document(state.range(0)).path;
    for (auto _ : state) {
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(QStringLiteral("xmllint"), {QStringLiteral("--format"), path});
        if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            state.SkipWithError("xmllint (libxml2-utils) did not run");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// Wall-clock time throughout, so that the tool's process compares with the actions. A warm-up run
// first, so that first-touch page faults of the large buffers are not measured.
BENCHMARK(BM_BeautifyXMLAction)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_XmllintFormat)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_XMLtoJSONAction)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_XMLtoJSONShape, longText, longTextDocument)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_XMLtoJSONShape, siblings, siblingsDocument)
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_XMLParseIntoModel)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BeautifyXMLShape, namedEntities, namedEntitiesDocument)
    ->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BeautifyXMLShape, curlyQuotesInText, curlyQuotesInTextDocument)
    ->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BeautifyXMLShape, curlyQuotedAttributes, curlyQuotedAttributesDocument)
    ->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(2.0);
