/*
 * Times case conversion, text extraction and word filtering on generated text of 8 Mi and 64 Mi
 * UTF-16 units. Each family gets an input altered so that its work is exercised. Each benchmark
 * function builds a fresh action, sets the options captured at registration and hands it to
 * bench::runTransform.
 */
#include "BenchRun.h"

#include "actions/characters/TextActionConvertCase.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionFilterWords.h"
#include "engine/RunContext.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// The generated text with a twist per family: "ß" in place of every "s" for case mapping (it grows
// when upper-cased), and an e-mail address, a link, a phone number and a date in every line for
// the extractors.
QString caseText(qsizetype units)
{
    QString text = bench::generatedText(units);
    // One unit replaces one unit, so the input keeps the requested length even though upper-cased
    // output gets longer.
    text.replace(u's', u'\u00DF');
    return text;
}

QString extractText(qsizetype units)
{
    QString text = bench::generatedText(units);
    // These replacements lengthen the text, so the extractors read more than the requested units;
    // "sit " grows from 4 units to 24.
    text.replace(QStringLiteral("sit "), QStringLiteral("jo.doe@mail.example.org "));
    text.replace(QStringLiteral("amet, "), QStringLiteral("https://example.com/a?b=1 "));
    // QString::replace is case-sensitive by default, so only the capitalised "Dolor " becomes a
    // phone number.
    text.replace(QStringLiteral("Dolor "), QStringLiteral("(650) 253-0000 "));
    text.replace(QStringLiteral("ipsum "), QStringLiteral("2024-03-05 "));
    return text;
}

void run(benchmark::State& state, TextAction& action, const QString& text)
{
    bench::runTransform(state, action, text);
}

void BM_ConvertCase(benchmark::State& state, ConvertCaseType type)
{
    TextActionConvertCase action;
    action.setOptions({type});
    // The text is generated at call time from range(0), the size that textSizes registers.
    run(state, action, caseText(state.range(0)));
}

void BM_ExtractText(benchmark::State& state, TextActionExtractTextOptions options)
{
    TextActionExtractText action;
    action.setOptions(options);
    run(state, action, extractText(state.range(0)));
}

void BM_FilterWords(benchmark::State& state, TextActionFilterWordsOptions options)
{
    TextActionFilterWords action;
    action.setOptions(options);
    run(state, action, bench::generatedText(state.range(0)));
}

void textSizes(benchmark::internal::Benchmark* sizes)
{
    // Unlike the CSV benchmarks, no warm-up or minimum time is set, so the library defaults apply.
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

using CT = ConvertCaseType;
using ET = ExtractTextType;
// The two characters backslash and n, not an actual line-break character.
const QString kLineFeed = QStringLiteral("\\n");

} // namespace

BENCHMARK_CAPTURE(BM_ConvertCase, upperCase, CT::upperCase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, lowerCase, CT::lowerCase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, capitalizeWords, CT::capitalizeWords)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, titleCase, CT::titleCase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, sentenceCase, CT::sentenceCase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, camelCase, CT::camelCase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, camelCaseToSnakeCase, CT::camelCaseToSnakeCase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, randomCase, CT::randomcase)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ConvertCase, alternatingCase, CT::alternatingCase)->Apply(textSizes);

// The digit runs come mostly from the inserted phone numbers and dates.
BENCHMARK_CAPTURE(BM_ExtractText, regexDigits, TextActionExtractTextOptions{ET::regex, QStringLiteral("\\d+"), kLineFeed})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ExtractText, email, TextActionExtractTextOptions{ET::email, {}, kLineFeed})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ExtractText, urls, TextActionExtractTextOptions{ET::urls, {}, kLineFeed})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ExtractText, phoneNumbers, TextActionExtractTextOptions{ET::phoneNumbers, {}, kLineFeed})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ExtractText, dates, TextActionExtractTextOptions{ET::dates, {}, kLineFeed})->Apply(textSizes);

// Keeps or drops words by the substring "or" and by the leading letter "l".
BENCHMARK_CAPTURE(BM_FilterWords, containingText, TextActionFilterWordsOptions{FilterWordsType::containingText, QStringLiteral("or")})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_FilterWords, notStartingWithText, TextActionFilterWordsOptions{FilterWordsType::notStartingWithText, QStringLiteral("l")})->Apply(textSizes);
