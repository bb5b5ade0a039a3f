#include "BenchRun.h"
#include "BenchText.h"
#include "FormatInputs.h"

#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "app/LimitNotice.h"
#include "formats/xml/SimpleXMLParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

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

// Documents whose entities the reader bounds, as Beautify XML reads them to its verdict: an
// ordinary one near the bounds, and the worst of those that reach them.
//
// DocBook-like, with typographic entity sets declared inline (one character each) and a footer
// entity of 30 of their references (about 1 KB) written once in each of 10,000 sections: 0.7 MB,
// about 10 MB expanded, 300,000 references expanded inside the footer.
QString footerEntitiesDocument()
{
    static const std::pair<const char*, char32_t> typographic[] = {
        {"copy", 0xA9},    {"mdash", 0x2014}, {"nbsp", 0xA0},    {"ndash", 0x2013}, {"hellip", 0x2026},
        {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"trade", 0x2122},
        {"reg", 0xAE},     {"sect", 0xA7},    {"para", 0xB6},    {"middot", 0xB7},  {"bull", 0x2022},
        {"dagger", 0x2020}, {"Dagger", 0x2021}, {"deg", 0xB0},   {"plusmn", 0xB1},  {"times", 0xD7},
        {"laquo", 0xAB},   {"raquo", 0xBB},   {"euro", 0x20AC},  {"pound", 0xA3},   {"thinsp", 0x2009},
        {"prime", 0x2032}, {"larr", 0x2190},  {"rarr", 0x2192},  {"frac12", 0xBD},  {"micro", 0xB5},
    };
    QString document = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE article [\n");
    const auto declare = [&document](const QString& name, char32_t character) {
        document += QStringLiteral("<!ENTITY %1 \"&#x%2;\">\n").arg(name).arg(uint(character), 4, 16, QLatin1Char('0'));
    };
    for (const auto& [name, character] : typographic)
        declare(QString::fromLatin1(name), character);
    // The Greek and Latin-1 letter sets.
    for (char32_t letter = 0; letter < 25; ++letter) {
        declare(QStringLiteral("g%1gr").arg(uint(letter)), 0x3B1 + letter);
        declare(QStringLiteral("G%1gr").arg(uint(letter)), 0x391 + letter);
    }
    for (char32_t letter = 0xC0; letter <= 0xFF; ++letter)
        declare(QStringLiteral("l%1").arg(uint(letter), 0, 16), letter);
    QString footer = QStringLiteral("<para role='footer'>");
    for (const auto& [name, character] : typographic)
        footer += QStringLiteral("Footer text of the project, &%1; ").arg(QString::fromLatin1(name));
    footer += QStringLiteral("</para>");
    document += QStringLiteral("<!ENTITY footer \"%1\">\n]>\n<article>\n").arg(footer);
    for (int section = 0; section < 10'000; ++section)
        document += QStringLiteral("<section id='s%1'><title>Part %1</title><para/>&footer;</section>\n").arg(section);
    return document + QStringLiteral("</article>\n");
}

// An empty entity expanded 10⁷ times, 1,000 times in each of 10,000 references.
QString emptyExpansionsDocument()
{
    return QStringLiteral("<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY a \"") + QStringLiteral("&e;").repeated(1000) +
           QStringLiteral("\">]><r>") + QStringLiteral("&a;").repeated(10'000) + QStringLiteral("</r>");
}

// The same in an attribute value.
QString emptyExpansionsInAttributeDocument()
{
    return QStringLiteral("<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY a \"") + QStringLiteral("&e;").repeated(1000) +
           QStringLiteral("\">]><r x='") + QStringLiteral("&a;").repeated(10'000) + QStringLiteral("'/>");
}

// A one-character entity expanded 10⁷ times, 1,000 times in each of 10,000 references: 20 MB of
// text, 70 MB with the references.
QString characterExpansionsDocument()
{
    return QStringLiteral("<!DOCTYPE r [<!ENTITY agr \"\u03B1\"><!ENTITY a \"") + QStringLiteral("&agr;").repeated(1000) +
           QStringLiteral("\">]><r>") + QStringLiteral("&a;").repeated(10'000) + QStringLiteral("</r>");
}

// Text expanding to just past the 16 MB that a small document may expand to: a 1 KB entity, 100
// times in each of 170 references.
QString textExpansionDocument()
{
    return QStringLiteral("<!DOCTYPE r [<!ENTITY t \"") + QString(1024, u't') + QStringLiteral("\"><!ENTITY h \"") +
           QStringLiteral("&t;").repeated(100) + QStringLiteral("\">]><r>") + QStringLiteral("&h;").repeated(170) +
           QStringLiteral("</r>");
}

// A small document that takes up both the count of references expanded inside entities and what
// its references may expand to, and reads: a 60-byte entity expanded 262,000 times inside
// another, 16.5 MB in all.
QString manyTextExpansionsDocument()
{
    return QStringLiteral("<!DOCTYPE r [<!ENTITY t \"") + QString(60, u't') + QStringLiteral("\"><!ENTITY h \"") +
           QStringLiteral("&t;").repeated(100) + QStringLiteral("\">]><r>") + QStringLiteral("&h;").repeated(2620) +
           QStringLiteral("</r>");
}

// Times an action on a document, labelled with its verdict: the notice of the limit the step gave
// up at, or "read".
void BM_XMLEntities(benchmark::State& state, QString (*action)(const QString&, const RunContext&), QString (*generate)())
{
    const QString text = generate();
    const RunIdentifier runs;
    std::optional<LimitReached> reached;
    for (auto _ : state) {
        const RunContext context(runs);
        benchmark::DoNotOptimize(action(text, context));
        reached = context.takeLimitReached();
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetLabel(reached ? limitNotice(*reached).toStdString() : std::string("read"));
}

void entityDocumentRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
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
// Beautify XML and XML to JSON of the documents of entity references.
BENCHMARK_CAPTURE(BM_XMLEntities, beautify/footerEntities, TextActionXML::beautify, footerEntitiesDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, toJSON/footerEntities, TextActionXMLtoJSON::convert, footerEntitiesDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, beautify/emptyExpansions, TextActionXML::beautify, emptyExpansionsDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, toJSON/emptyExpansions, TextActionXMLtoJSON::convert, emptyExpansionsDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, beautify/emptyExpansionsInAttribute, TextActionXML::beautify, emptyExpansionsInAttributeDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, toJSON/emptyExpansionsInAttribute, TextActionXMLtoJSON::convert, emptyExpansionsInAttributeDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, beautify/characterExpansions, TextActionXML::beautify, characterExpansionsDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, toJSON/characterExpansions, TextActionXMLtoJSON::convert, characterExpansionsDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, beautify/textExpansion, TextActionXML::beautify, textExpansionDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, toJSON/textExpansion, TextActionXMLtoJSON::convert, textExpansionDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, beautify/manyTextExpansions, TextActionXML::beautify, manyTextExpansionsDocument)->Apply(entityDocumentRuns);
BENCHMARK_CAPTURE(BM_XMLEntities, toJSON/manyTextExpansions, TextActionXMLtoJSON::convert, manyTextExpansionsDocument)->Apply(entityDocumentRuns);
