#include "BenchText.h"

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

// A reproducible indented document of about `bytes` bytes: records with attributes (a namespaced
// one among them), entity and character references, non-ASCII text and emoji, mixed content, a
// comment and a CDATA section now and then, and runs of same-named children.
std::string generatedXML(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "na\xc3\xafve", "Zo\xc3\xab", "&amp;",
                                        "&lt;tag&gt;", "&#233;t\xc3\xa9", "\xf0\x9f\x98\x80", "x/y", "42", "3.14"};
    std::uint32_t state = 1;
    const auto draw = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const auto word = [&] { return std::string(words[draw() % std::size(words)]); };

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog xmlns:x=\"urn:example:x\">\n";
    text.reserve(bytes + 1024);
    for (int id = 0; text.size() < bytes; ++id) {
        text += "  <record id=\"r" + std::to_string(id) + "\" lang=\"" + (draw() % 2 ? "fr" : "de") +
                "\" x:rank=\"" + std::to_string(draw() % 100) + "\">\n";
        text += "    <title>" + word() + ' ' + word() + " n\xc2\xb0" + std::to_string(id) + "</title>\n";
        text += "    <price currency=\"EUR\" note=\"" + word() + "\">" + std::to_string(draw() % 1000) + '.' +
                std::to_string(draw() % 100) + "</price>\n";
        text += "    <note>" + word() + " <b>" + word() + "</b> and <i>" + word() + "</i> " + word() + "</note>\n";
        text += "    <tags>";
        for (unsigned i = 0, n = 1 + draw() % 4; i < n; ++i)
            text += "<tag>" + word() + "</tag>";
        text += "</tags>\n";
        if (id % 16 == 0)
            text += "    <!-- " + word() + " -->\n    <raw><![CDATA[" + word() + " <not a tag>]]></raw>\n";
        text += "    <empty/>\n  </record>\n";
    }
    return text + "</catalog>\n";
}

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
    generated.bytes = QByteArray::fromStdString(generatedXML(std::size_t(bytes)));
    generated.text = QString::fromUtf8(generated.bytes);
    generated.path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                         .filePath(QStringLiteral("quillery-xml-bench-%1.xml").arg(bytes));
    QFile file(generated.path);
    if (file.open(QIODevice::WriteOnly))
        file.write(generated.bytes);
    return documents.emplace(bytes, std::move(generated)).first->second;
}

// The actions as a workflow runs them: text in, text out, UTF-16 conversions included.
void BM_BeautifyXMLAction(benchmark::State& state)
{
    const QString& text = document(state.range(0)).text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextActionXML::beautify(text));
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_XMLtoJSONAction(benchmark::State& state)
{
    const QString& text = document(state.range(0)).text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextActionXMLtoJSON::convert(text));
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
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
    const QString text = generate(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextActionXMLtoJSON::convert(text));
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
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
