// quillery_growth: how the time of every action kind grows with its input. Each case (a kind with
// an option set, run directly or through a workflow's per-line or per-match mode) runs on each text
// shape at two sizes; the table gives both times and their ratio. For a linear action the ratio
// is the ratio of the sizes (8 for 8 Mi against 64 Mi units); a markedly larger one is a fault.
//
//   quillery_growth [--sizes=8,64] [--set=defaults|variants|modes|all] [--match=TEXT|=NAME]
//                   [--shapes=plain,crlf,...] [--repeat=N] [--timeout=SECONDS]
//
// Sizes are in Mi UTF-16 units. Every measurement runs in a child process of its own, so that each
// pays for its fresh memory alike and a run that never ends is cut off at the time-out (shown as
// "> N s"). Times are the least CPU time (user + system) of the repeats, wall time beside it;
// the growth of user time alone is given too, as page faults make system time uneven.

#include "BenchText.h"
#include "FormatInputs.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionGenerateImage.h"
#include "actions/catalog/ActionCatalog.h"
#include "engine/ActionFactory.h"
#include "engine/RunContext.h"
#include "engine/TextAction.h"
#include "engine/TextActionSeq.h"

#include <QString>
#include <QStringList>

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace quillery;
using bench::TextShape;

namespace {

// What a case runs on: one of the text shapes, or a generated document of a format.
enum class Input { shapes, json, yaml, xml, csv, html, markdown, mathLines };

struct Case {
    std::string name;
    TextActionType kind;
    Dictionary options;
    Input input = Input::shapes;
    RunToLinesType mode = RunToLinesType::allLines;
    QString filter;
    // Why the case is listed but not timed past its first size.
    const char* limitNote = nullptr;
    // For kinds that cannot run offline: the part they do before sending, timed instead; gives
    // the size of what it made.
    std::function<qsizetype(const QString&)> localPart;
};

Case makeCase(std::string name, TextActionType kind, Dictionary options, Input input = Input::shapes)
{
    Case c;
    c.name = std::move(name);
    c.kind = kind;
    c.options = std::move(options);
    c.input = input;
    return c;
}

QString fromUtf8(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

// Lines of arithmetic such as a user types: one expression a line.
QString mathLines(qsizetype units)
{
    static const char16_t* const lines[] = {u"12 + 7 * 3", u"sqrt(16) + 2^10", u"(1.5 + 2.25) / 3", u"sin(pi / 2) * 100",
                                            u"1e3 - 999.5", u"-(4 - 9) % 3", u"2 * (3 + (4 * (5 + 6)))", u"100 / 7"};
    QString text;
    text.reserve(units + 64);
    for (std::uint32_t state = 1; text.size() < units;) {
        state = state * 1664525u + 1013904223u;
        text += QStringView(lines[(state >> 16) % 8]);
        text += u'\n';
    }
    return text;
}

QString inputText(Input input, TextShape shape, qsizetype units)
{
    // Documents are generated in UTF-8 bytes; two bytes per unit is close enough for their size.
    const auto bytes = std::size_t(units) * 2;
    switch (input) {
    case Input::shapes: return bench::shapedText(shape, units);
    case Input::json: return fromUtf8(bench::generatedJson(bytes));
    case Input::yaml: return fromUtf8(bench::generatedYaml(bytes));
    case Input::xml: return fromUtf8(bench::generatedXml(bytes));
    case Input::csv: return fromUtf8(bench::generatedCsv(bytes));
    case Input::html: return fromUtf8(bench::generatedHtml(bytes));
    case Input::markdown: return fromUtf8(bench::generatedMarkdown(bytes));
    case Input::mathLines: return mathLines(units);
    }
    return {};
}

const char* inputName(Input input, TextShape shape)
{
    switch (input) {
    case Input::shapes: return bench::shapeName(shape);
    case Input::json: return "json-doc";
    case Input::yaml: return "yaml-doc";
    case Input::xml: return "xml-doc";
    case Input::csv: return "csv-doc";
    case Input::html: return "html-doc";
    case Input::markdown: return "md-doc";
    case Input::mathLines: return "math-lines";
    }
    return "?";
}

Value text(const char16_t* s) { return Value(QString::fromUtf16(s)); }

// Options where the defaults do nothing, so that the case does the work a user would ask for.
Dictionary typicalOptions(TextActionType kind)
{
    switch (kind) {
    case TextActionType::replaceString: return {{u"ReplaceString"_qs, text(u"ipsum")}, {u"WithString"_qs, text(u"IPSUM")}};
    case TextActionType::addPrefix: return {{u"Prefix"_qs, text(u"> ")}};
    case TextActionType::addSuffix: return {{u"Suffix"_qs, text(u" <")}};
    case TextActionType::incertText: return {{u"InsetText"_qs, text(u"* ")}, {u"InsetBeforeAfterText"_qs, text(u"sit")}};
    case TextActionType::filterWords: return {{u"CheckText"_qs, text(u"o")}};
    case TextActionType::extractText: return {{u"Regex"_qs, text(u"\\w+um")}};
    case TextActionType::deleteRows: return {{u"CheckText"_qs, text(u"ipsum")}};
    case TextActionType::encryption: return {{u"Password"_qs, text(u"correct horse")}};
    case TextActionType::removeCharacters:
        return {{u"CharactersForDelete"_qs, text(u"aeiouß😀")}, {u"AfterBeforeText"_qs, text(u"sit")}};
    case TextActionType::breakLines: return {{u"CharacterForBreak"_qs, text(u",")}};
    case TextActionType::useWorkflow: return {{u"WorkflowID"_qs, text(u"growth-called")}};
    case TextActionType::addDate: return {{u"InsetBeforeAfterText"_qs, text(u"sit")}};
    default: return {};
    }
}

// The document a format kind reads by default; other kinds read the text shapes.
Input defaultInput(TextActionType kind)
{
    switch (kind) {
    case TextActionType::JSON:
    case TextActionType::yaml:      // to YAML by default: JSON in
    case TextActionType::JSONtoCSV: // to CSV by default: JSON in
        return Input::json;
    case TextActionType::XML:
    case TextActionType::XMLtoJSON: return Input::xml;
    case TextActionType::csvToMarkdown: return Input::csv;
    case TextActionType::htmlBeautify:
    case TextActionType::removeHTML: return Input::html;
    case TextActionType::markdownToHtml:
    case TextActionType::removeMarkdown: return Input::markdown;
    case TextActionType::mathCalculations: return Input::mathLines;
    default: return Input::shapes;
    }
}

const char* limitNote(TextActionType kind)
{
    switch (kind) {
    case TextActionType::generateQRCode: return "refuses inputs past a QR code's capacity";
    case TextActionType::chatGPT:
    case TextActionType::generateImage:
    case TextActionType::textToSpeech: return "needs the AI service; answers at once offline";
    default: return nullptr;
    }
}

std::string kindName(TextActionType kind) { return displayName(kind).trimmed().toStdString(); }

// Every option of an enumeration key, over the typical options of the kind.
void addEnumCases(std::vector<Case>& cases, TextActionType kind, const QString& key, int count, Input input = Input::shapes,
                  Dictionary extra = {})
{
    for (int raw = 0; raw < count; ++raw) {
        Dictionary options = typicalOptions(kind);
        for (auto& [k, v] : extra)
            options[k] = v;
        options[key] = Value(qint64(raw));
        cases.push_back(makeCase(kindName(kind) + " " + key.toStdString() + "=" + std::to_string(raw), kind, options, input));
    }
}

std::vector<Case> defaultCases()
{
    std::vector<Case> cases;
    for (TextActionType kind : allTextActionTypes()) {
        const Dictionary options = typicalOptions(kind);
        Case whole = makeCase(kindName(kind), kind, options);
        whole.limitNote = limitNote(kind);
        cases.push_back(whole);
        if (defaultInput(kind) != Input::shapes)
            cases.push_back(makeCase(kindName(kind), kind, options, defaultInput(kind)));
    }
    Case chat = makeCase("AI Conversion: composing the message", TextActionType::chatGPT, {});
    chat.localPart = [](const QString& input) { return qsizetype(TextActionChatGPT::composeMessage(u"Summarise", input).size()); };
    cases.push_back(chat);
    Case image = makeCase("Generate Image: composing the prompt", TextActionType::generateImage, {});
    image.localPart = [](const QString& input) { return qsizetype(TextActionGenerateImage::composePrompt(u"A red fox", input).size()); };
    cases.push_back(image);
    return cases;
}

std::vector<Case> variantCases()
{
    std::vector<Case> cases;
    using K = TextActionType;
    addEnumCases(cases, K::convertCase, u"CaseType"_qs, 12);
    addEnumCases(cases, K::removeCharacters, u"RemoveCharactersType"_qs, 13);
    addEnumCases(cases, K::specialTransformations, u"TransformationType"_qs, 13);
    addEnumCases(cases, K::quotesConverter, u"Conversion"_qs, 2);
    addEnumCases(cases, K::addDate, u"InsertPosition"_qs, 6);
    addEnumCases(cases, K::dateConverter, u"DateConverterType"_qs, 3);
    for (bool separated : {false, true}) {
        for (int encoding = 0; encoding < 2; ++encoding)
            addEnumCases(cases, K::encodeDecode, u"EncodeORDecode"_qs, 2, Input::shapes,
                         {{u"EncodingType"_qs, Value(qint64(encoding))}, {u"SeparatedLines"_qs, Value(separated)}});
    }
    addEnumCases(cases, K::incertText, u"InsertType"_qs, 8);
    addEnumCases(cases, K::textGenerator, u"PositionType"_qs, 5);
    addEnumCases(cases, K::textGenerator, u"GeneratorType"_qs, 4, Input::shapes, {{u"PositionType"_qs, Value(qint64(4))}});
    addEnumCases(cases, K::breakLines, u"ActionType"_qs, 6);
    addEnumCases(cases, K::deleteRows, u"DeleteLinesType"_qs, 7);
    addEnumCases(cases, K::numberLines, u"NumberLinePositionType"_qs, 2, Input::shapes, {{u"RomanNumerals"_qs, Value(true)}});
    addEnumCases(cases, K::removeDuplicates, u"DuplicatesType"_qs, 2);
    addEnumCases(cases, K::reorderLines, u"ReorderType"_qs, 5);
    addEnumCases(cases, K::extractText, u"ExtractTextType"_qs, 5);
    addEnumCases(cases, K::filterWords, u"FilterWordsType"_qs, 4);
    for (bool separated : {false, true})
        addEnumCases(cases, K::shuffle, u"ShuffleType"_qs, 3, Input::shapes, {{u"SeparatedLines"_qs, Value(separated)}});
    for (bool onlyDouble : {false, true})
        for (bool trim : {false, true})
            cases.push_back(makeCase("Remove Empty Lines double=" + std::to_string(onlyDouble) + " trim=" + std::to_string(trim),
                             K::removeEmptyLines, {{u"OnlyDoubleEmptyLines"_qs, Value(onlyDouble)}, {u"TrimLinesBeforeApply"_qs, Value(trim)}}));
    cases.push_back(makeCase("Replace Text case-sensitive", K::replaceString,
                     {{u"ReplaceString"_qs, text(u"ipsum")}, {u"WithString"_qs, text(u"x")}, {u"CaseSensitive"_qs, Value(true)}}));
    cases.push_back(makeCase("Replace Text regex", K::replaceString,
                     {{u"ReplaceString"_qs, text(u"(\\w+)um\\b")}, {u"WithString"_qs, text(u"<$1>")}, {u"isRegEx"_qs, Value(true)}}));
    cases.push_back(makeCase("Encryption decryption", K::encryption,
                     {{u"Password"_qs, text(u"correct horse")}, {u"EncryptionOrDecryption"_qs, Value(qint64(1))}}));
    cases.push_back(makeCase("YAML to JSON", K::yaml, {{u"Conversion"_qs, Value(qint64(0))}}, Input::yaml));
    cases.push_back(makeCase("CSV to JSON", K::JSONtoCSV, {{u"Conversion"_qs, Value(qint64(0))}}, Input::csv));
    cases.push_back(makeCase("Repeat Text 3", K::repeatText, {{u"RepetitionsNumber"_qs, Value(qint64(3))}}));
    return cases;
}

// Every kind inside a workflow that runs it on each line starting with "lorem", and on each
// match of a pattern.
std::vector<Case> modeCases()
{
    std::vector<Case> cases;
    for (TextActionType kind : allTextActionTypes()) {
        if (limitNote(kind))
            continue;
        Case perLine = makeCase(kindName(kind) + " per line", kind, typicalOptions(kind));
        perLine.mode = RunToLinesType::startingWithText;
        perLine.filter = u"lorem"_qs;
        cases.push_back(perLine);
        Case perMatch = makeCase(kindName(kind) + " per match", kind, typicalOptions(kind));
        perMatch.mode = RunToLinesType::regex;
        perMatch.filter = u"\\b\\w{5}\\b"_qs;
        cases.push_back(perMatch);
    }
    return cases;
}

// What a child process reports of one measurement.
struct Measurement {
    double cpuSeconds = 0;
    // User time alone: page faults on fresh memory, which a loaded machine makes slow and
    // uneven, count as system time.
    double userSeconds = 0;
    double wallSeconds = 0;
    qint64 outputUnits = 0;
};

double userSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
}

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The called workflow of Call Workflow: one Convert Case.
std::shared_ptr<const WorkflowList> calledWorkflows()
{
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("called"));
    workflow->setId(QStringLiteral("growth-called"));
    workflow->setActionsArray({makeAction(TextActionType::convertCase)});
    return std::make_shared<const WorkflowList>(WorkflowList{workflow});
}

Measurement measureInProcess(const Case& c, const QString& input, int repeat)
{
    RunIdentifier runs;
    const RunContext context(runs, RunSetup{.workflows = calledWorkflows()});
    const TextActionPtr action = makeAction(c.kind, c.options);
    std::optional<TextActionSeq> workflow;
    if (c.mode != RunToLinesType::allLines) {
        workflow.emplace(QStringLiteral("growth"));
        workflow->setRunToLinesType(c.mode);
        workflow->setFilterText(c.filter);
        workflow->setActionsArray({action});
    }
    Measurement best{1e300, 1e300, 1e300, 0};
    for (int i = 0; i < repeat; ++i) {
        malloc_trim(0);
        const double user0 = userSeconds();
        const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        const qint64 units = c.localPart ? c.localPart(input)
                             : workflow  ? workflow->run(input, context).text.size()
                                         : action->transform(input, context).size();
        const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        const double wall = seconds(CLOCK_MONOTONIC) - wall0;
        best.userSeconds = std::min(best.userSeconds, userSeconds() - user0);
        best.cpuSeconds = std::min(best.cpuSeconds, cpu);
        best.wallSeconds = std::min(best.wallSeconds, wall);
        best.outputUnits = units;
    }
    return best;
}

// Runs the measurement in a child; nothing when it fails or passes the time-out.
std::optional<Measurement> measure(const Case& c, const QString& input, int repeat, double timeout)
{
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        close(channel[0]);
        const Measurement m = measureInProcess(c, input, repeat);
        const ssize_t written = write(channel[1], &m, sizeof m);
        _exit(written == ssize_t(sizeof m) ? 0 : 1);
    }
    close(channel[1]);
    pollfd wait{channel[0], POLLIN, 0};
    std::optional<Measurement> result;
    if (poll(&wait, 1, int(timeout * 1000)) > 0) {
        Measurement m;
        if (read(channel[0], &m, sizeof m) == ssize_t(sizeof m))
            result = m;
    }
    if (!result)
        kill(child, SIGKILL);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            parts.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

std::string option(int argc, char** argv, const char* name, const char* fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return argv[i] + prefix.size();
    return fallback;
}

std::string timeText(const std::optional<Measurement>& m, double timeout)
{
    char cell[64];
    if (!m)
        std::snprintf(cell, sizeof cell, "> %.0f s", timeout);
    else
        std::snprintf(cell, sizeof cell, "%.3f (%.3f)", m->cpuSeconds, m->wallSeconds);
    return cell;
}

} // namespace

int main(int argc, char** argv)
{
    installAllActionKinds();
    const std::vector<std::string> sizeList = split(option(argc, argv, "sizes", "8,64"));
    if (sizeList.size() != 2) {
        std::fprintf(stderr, "usage: quillery_growth [--sizes=SMALL,LARGE] [--set=defaults|variants|modes|all] "
                             "[--match=TEXT] [--shapes=LIST] [--repeat=N] [--timeout=SECONDS]\n");
        return 2;
    }
    const double small = std::stod(sizeList[0]);
    const double large = std::stod(sizeList[1]);
    const std::string set = option(argc, argv, "set", "defaults");
    const std::string match = option(argc, argv, "match", "");
    const int repeat = std::stoi(option(argc, argv, "repeat", "2"));
    const double timeout = std::stod(option(argc, argv, "timeout", "120"));
    std::vector<TextShape> shapes;
    for (const std::string& name : split(option(argc, argv, "shapes", "")))
        for (TextShape shape : bench::kAllTextShapes)
            if (name == bench::shapeName(shape))
                shapes.push_back(shape);
    if (shapes.empty())
        shapes.assign(std::begin(bench::kAllTextShapes), std::end(bench::kAllTextShapes));

    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    if (set == "defaults" || set == "all")
        add(defaultCases());
    if (set == "variants" || set == "all")
        add(variantCases());
    if (set == "modes" || set == "all")
        add(modeCases());

    std::printf("%-44s %-10s %22s %22s %8s %8s %11s  %s\n", "case", "input", ("t(" + sizeList[0] + ") cpu (wall) s").c_str(),
                ("t(" + sizeList[1] + ") cpu (wall) s").c_str(), "growth", "user gr", "out/in", "note");
    // Texts are made once per shape and size, in the parent, before the children share them.
    std::map<std::pair<int, int>, QString> texts;
    const auto textFor = [&](Input input, TextShape shape, double mi) -> const QString& {
        QString& t = texts[{int(input) * 16 + int(shape), int(mi * 1024)}];
        if (t.isEmpty())
            t = inputText(input, shape, qsizetype(mi * (1 << 20)));
        return t;
    };
    for (const Case& c : cases) {
        // "--match==NAME" takes the one case of that name.
        const bool exact = !match.empty() && match[0] == '=';
        if (exact ? c.name != match.substr(1) : (!match.empty() && c.name.find(match) == std::string::npos))
            continue;
        const std::vector<TextShape> caseShapes = c.input == Input::shapes ? shapes : std::vector<TextShape>{TextShape::plain};
        for (TextShape shape : caseShapes) {
            const QString& first = textFor(c.input, shape, small);
            const std::optional<Measurement> a = measure(c, first, repeat, timeout);
            std::optional<Measurement> b;
            const char* note = c.limitNote ? c.limitNote : "";
            // Quadratic growth would take 64 times as long: skip what could not end in time.
            const bool tooSlow = a && a->cpuSeconds * (large / small) * (large / small) > timeout * 4;
            if (a && !c.limitNote && !tooSlow)
                b = measure(c, textFor(c.input, shape, large), repeat, timeout);
            char growth[32] = "-";
            char userGrowth[32] = "-";
            char outIn[32] = "-";
            if (a && b) {
                std::snprintf(growth, sizeof growth, "%.1f", b->cpuSeconds / std::max(a->cpuSeconds, 1e-6));
                std::snprintf(userGrowth, sizeof userGrowth, "%.1f", b->userSeconds / std::max(a->userSeconds, 1e-6));
            }
            // Output size over input size at each size: a refusal or a cut-off shows as a change.
            if (a)
                std::snprintf(outIn, sizeof outIn, "%.2f", double(a->outputUnits) / double(std::max<qsizetype>(first.size(), 1)));
            if (a && b) {
                const double ratio = double(b->outputUnits) / double(std::max<qsizetype>(textFor(c.input, shape, large).size(), 1));
                std::snprintf(outIn + std::strlen(outIn), sizeof outIn - std::strlen(outIn), "/%.2f", ratio);
            }
            if (a && tooSlow && !c.limitNote)
                note = "large size skipped: small size too slow";
            std::printf("%-44s %-10s %22s %22s %8s %8s %11s  %s\n", c.name.c_str(), inputName(c.input, shape),
                        timeText(a, timeout).c_str(), (a && (c.limitNote || tooSlow)) ? "-" : timeText(b, timeout).c_str(),
                        growth, userGrowth, outIn, note);
            std::fflush(stdout);
        }
        // The larger texts of documents are not needed again.
        if (c.input != Input::shapes)
            texts.clear();
    }
    return 0;
}
