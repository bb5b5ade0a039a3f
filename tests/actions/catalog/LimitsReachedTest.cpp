#include "actions/encoding/TextActionEncryption.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/math/TextActionMathCalculations.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionReplaceString.h"
#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace quillery;

namespace {

TextActionPtr repeated(qint64 copies)
{
    auto action = std::make_shared<TextActionRepeatText>();
    action->setOptions({copies, QStringLiteral("\\n")});
    return action;
}

TextActionPtr encryption()
{
    auto action = std::make_shared<TextActionEncryption>();
    action->setOptions({EncryptionOrDecryption::encryption, QStringLiteral("pw")});
    return action;
}

TextActionPtr replaced(const QString& pattern)
{
    auto action = std::make_shared<TextActionReplaceString>();
    action->setOptions({pattern, QStringLiteral("x"), true, true});
    return action;
}

TextActionPtr extracted(const QString& pattern)
{
    auto action = std::make_shared<TextActionExtractText>();
    action->setOptions({ExtractTextType::regex, pattern});
    return action;
}

TextActionPtr yamlConversion(YAMLType conversion)
{
    auto action = std::make_shared<TextActionYAMLtoJSON>();
    action->setOptions({conversion});
    return action;
}

template <typename Action>
TextActionPtr made()
{
    return std::make_shared<Action>();
}

// A pattern whose every repetition keeps a frame on ICU's backtracking stack, and a text long
// enough to fill it.
const QString kStackFillingPattern = QStringLiteral("((a)|(b))*x?$");
const QString kStackFillingText(400'000, u'a');

// Arrays nested `depth` deep around `count` ones: short, but indented deep when laid out.
QString deepJson(int depth, int count)
{
    return QString(depth, u'[') + QStringLiteral("1,").repeated(count - 1) + u'1' + QString(depth, u']');
}

// YAML whose aliases copy a list of ten ten times over, `levels` times.
QString expandingYaml(int levels)
{
    QString yaml = QStringLiteral("l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n");
    for (int i = 1; i <= levels; ++i)
        yaml += QStringLiteral("l%1: &l%1 [").arg(i) + QStringLiteral("*l%1, ").arg(i - 1).repeated(9)
                + QStringLiteral("*l%1]\n").arg(i - 1);
    return yaml;
}

// XML `depth` elements deep, each holding two of the same name: two levels of its JSON a level.
QString pairedXml(int depth)
{
    QString xml = QStringLiteral("<a/>");
    for (int i = 0; i < depth; ++i)
        xml = QStringLiteral("<a>") + xml + QStringLiteral("<a/></a>");
    return xml;
}

// XML whose entities, three levels of them, expand to 1,000 characters.
const QString kExpandingXml = QStringLiteral(
    "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;</r>");

// A 3 KB entity in a namespace declaration of each of 6,000 elements, beside a namespace default
// declared for an element type never used.
QString namespacedXml()
{
    return QStringLiteral("<!DOCTYPE r [<!ATTLIST q xmlns CDATA \"urn:q\"><!ENTITY big \"%1\">]><r>").arg(QString(3000, u'b')) +
           QStringLiteral("<p xmlns:p=\"&big;\">x</p>\n").repeated(6000) + QStringLiteral("</r>");
}

const QString kParameterLoopXml =
    QStringLiteral("<!DOCTYPE r [<!ENTITY % a \"&#37;b;\"><!ENTITY % b \"&#37;a;\">%a;]><r/>");

// A start tag with more attributes than the XML reader may check.
QString crowdedElement()
{
    QString element = QStringLiteral("<r");
    for (int i = 0; i < 100'000; ++i)
        element += QStringLiteral(" a%1=\"\"").arg(i);
    return element + QStringLiteral("/>");
}

} // namespace

// A step that would pass the run's output limit, or a cap on its work, gives its input back (or
// the failure text its action gives for what it could not finish) and the run goes on; the result
// names the step and the limit, so that it does not pass for what the workflow would have made.
// Steps are numbered as the editor lists them, disabled ones included. Beside each cap, a text that
// is truly at fault gives its failure text and reaches no limit.
TEST(LimitsReached, TheRunNamesTheStepThatGaveUp)
{
    constexpr qsizetype kLimit = 4096;
    const QString crowded = crowdedElement();
    const auto beautifyJson = made<TextActionJSON>;
    const auto beautifyXml = made<TextActionXML>;
    const auto xmlToJson = made<TextActionXMLtoJSON>;
    const auto math = made<TextActionMathCalculations>;
    const auto yamlToJson = [] { return yamlConversion(YAMLType::toJson); };
    const auto jsonToYaml = [] { return yamlConversion(YAMLType::toYAML); };
    const auto stackFilling = [] { return replaced(kStackFillingPattern); };
    struct Case {
        const char* what;
        std::function<TextActionPtr()> make;
        QString input;
        // Nothing: the text is at fault, and no limit is reached.
        std::optional<StepLimit> limit;
        // Null: the input.
        QString output;
        qsizetype outputLimit = kLimit;
    };
    const QString sum = QStringLiteral("1+").repeated(1000) + u'1';
    const QString deepXml = QStringLiteral("<a>").repeated(300) + QStringLiteral("</a>").repeated(300);
    const QString yamlTooDeep = QString(600, u'[') + QString(600, u']');
    const QString namespaced = namespacedXml();
    const Case cases[] = {
        {"Repeat Text 2^27 times", [] { return repeated(qint64(1) << 27); }, QStringLiteral("abc"), StepLimit::output, {}},
        {"Beautify JSON of a deep document", beautifyJson, deepJson(40, 200), StepLimit::output, {}},
        {"Encryption", encryption, QString(4000, u'x'), StepLimit::output, {}},
        {"Replace Text with a pattern that backtracks", [] { return replaced(QStringLiteral("(a+)+$")); },
         QString(30, u'a') + u'!', StepLimit::matchingWork, kNotValidRegExText.toString()},
        {"Beautify XML of a start tag too large to check", beautifyXml, crowded, StepLimit::checkingWork, {}},
        {"XML to JSON of the same", xmlToJson, crowded, StepLimit::checkingWork, {}},

        {"Replace Text, its backtracking stack full", stackFilling, kStackFillingText, StepLimit::matchingMemory,
         kNotValidRegExText.toString()},
        {"Extract Text, the same", [] { return extracted(kStackFillingPattern); }, kStackFillingText,
         StepLimit::matchingMemory, QStringLiteral("")},
        {"Replace Text, a pattern that does not compile", [] { return replaced(QStringLiteral("((a)")); },
         kStackFillingText, std::nullopt, kNotValidRegExText.toString()},

        {"Beautify JSON nested 600 deep", beautifyJson, deepJson(600, 1), StepLimit::nesting,
         kNotValidJSONText.toString()},
        {"JSON to CSV, the same", made<TextActionJSONtoCSV>, deepJson(600, 1), StepLimit::nesting, kNotValidJSONText.toString()},
        {"JSON to YAML, the same", jsonToYaml, deepJson(600, 1), StepLimit::nesting, kNotValidJSONText.toString()},
        // Reading stops at the limit: what lies past it is not read.
        {"Beautify JSON, a document left open", beautifyJson, deepJson(600, 1).chopped(1), StepLimit::nesting,
         kNotValidJSONText.toString()},
        {"Beautify JSON, a document left open before the limit", beautifyJson, deepJson(500, 1).chopped(1),
         std::nullopt, kNotValidJSONText.toString()},

        {"Math Calculations of 1,001 numbers", math, sum, StepLimit::calculationSize, {}},
        {"Math Calculations of 1,000 signs before a number", math, QString(1000, u'-') + u'1',
         StepLimit::calculationSize, {}},
        {"Math Calculations of 1,000 numbers and a sign short of one", math, QStringLiteral("1+").repeated(999) + u'1',
         std::nullopt, QStringLiteral("1000.0")},
        {"Math Calculations of what does not calculate", math, QStringLiteral("1+"), std::nullopt, {}},

        {"YAML to JSON, aliases past the budget", yamlToJson, expandingYaml(6), StepLimit::checkingWork,
         QStringLiteral("YAML error: the aliases expand the document too much (line 6, column 40)")},
        {"YAML to JSON nested 600 deep", yamlToJson, yamlTooDeep, StepLimit::nesting,
         QStringLiteral("YAML error: the document nests deeper than 512 levels (line 1, column 513)")},
        {"YAML to JSON, an alias to nothing", yamlToJson, QStringLiteral("a: *x\n"), std::nullopt,
         QStringLiteral("YAML error: found undefined alias x (line 1, column 4)")},

        {"XML to JSON, entities expanding to 1,000 characters", xmlToJson, kExpandingXml, StepLimit::entityAmplification,
         {}},
        {"Beautify XML nested 300 deep", beautifyXml, deepXml, StepLimit::nesting, {}},
        {"XML to JSON of JSON nested deeper than it is written", xmlToJson, pairedXml(256), StepLimit::nesting,
         kCouldNotGenerateValidJSONText.toString(), kOutputLimit},
        {"XML to JSON, an entity that refers to itself", xmlToJson,
         QStringLiteral("<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>"), std::nullopt,
         kNotValidXMLText.toString()},
        {"Beautify XML, parameter entities that refer to each other", beautifyXml, kParameterLoopXml, std::nullopt,
         kNotValidXMLText.toString()},
        {"XML to JSON of the same", xmlToJson, kParameterLoopXml, std::nullopt, kNotValidXMLText.toString()},
        {"Beautify XML, an entity in a namespace declaration of each element, beside a namespace default",
         beautifyXml, namespaced, StepLimit::entityExpansion, {}},
        {"XML to JSON of the same", xmlToJson, namespaced, StepLimit::entityExpansion, {}},
    };
    RunIdentifier runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextActionPtr step = c.make();
        TextActionSeq workflow(QStringLiteral("Tidy"));
        TextActionPtr skipped = repeated(2);
        skipped->setEnabled(false);
        workflow.setActionsArray({skipped, step});
        const RunResult result = workflow.run(c.input, RunContext(runs, {.outputLimit = c.outputLimit}));
        EXPECT_TRUE(result.text == (c.output.isNull() ? c.input : c.output))
            << result.text.left(200).toStdString();
        if (!c.limit) {
            EXPECT_FALSE(result.limitReached);
            continue;
        }
        ASSERT_TRUE(result.limitReached);
        EXPECT_EQ(result.limitReached->limit, *c.limit);
        EXPECT_EQ(result.limitReached->outputLimit, c.outputLimit);
        EXPECT_EQ(result.limitReached->places,
                  (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("Tidy"), .step = 2, .actionName = step->name()}}));
    }
}

// The run names the first step that gave up, though a later one gives up at another limit.
TEST(LimitsReached, TheFirstStepToGiveUpIsNamed)
{
    TextActionSeq workflow(QStringLiteral("Tidy"));
    workflow.setActionsArray({repeated(qint64(1) << 27), replaced(QStringLiteral("(a+)+$"))});
    RunIdentifier runs;
    const RunResult result = workflow.run(QString(30, u'a') + u'!', RunContext(runs, {.outputLimit = 4096}));
    EXPECT_EQ(result.text, kNotValidRegExText);
    ASSERT_TRUE(result.limitReached);
    EXPECT_EQ(result.limitReached->limit, StepLimit::output);
    EXPECT_EQ(result.limitReached->places,
              (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("Tidy"), .step = 1, .actionName = QStringLiteral("Repeat Text")}}));
}

// In a run over chosen lines or matches a step that gives up leaves its line or match as it was
// and the others go on; the first step to give up is named. Putting the lines or matches back
// together past the limit gives the whole input back, and names the run itself.
TEST(LimitsReached, RunsOverLinesAndMatches)
{
    constexpr qsizetype kLimit = 100;
    RunIdentifier runs;
    const RunContext limited(runs, {.outputLimit = kLimit});
    const auto workflowOf = [](RunToLinesType mode, const QString& filter, ActionList actions) {
        auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Lines"));
        workflow->setRunToLinesType(mode);
        workflow->setFilterText(filter);
        workflow->setActionsArray(std::move(actions));
        return workflow;
    };

    // Each "big" line would pass the limit alone; the short ones are doubled.
    const QString lines = QStringLiteral("> a\n> ") + QString(60, u'b') + QStringLiteral("\n> c");
    const RunResult perLine = workflowOf(RunToLinesType::startingWithText, QStringLiteral(">"), {repeated(2)})->run(lines, limited);
    EXPECT_EQ(perLine.text, QStringLiteral("> a\n> a\n> ") + QString(60, u'b') + QStringLiteral("\n> c\n> c"));
    ASSERT_TRUE(perLine.limitReached);
    EXPECT_EQ(perLine.limitReached->places,
              (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("Lines"), .step = 1, .actionName = QStringLiteral("Repeat Text")}}));

    // Every line fits, the text put together does not.
    const QString many = QStringLiteral("xy\n").repeated(30);
    for (const auto& [mode, filter, overMatches] : {std::tuple{RunToLinesType::startingWithText, QStringLiteral("x"), false},
                                                    std::tuple{RunToLinesType::regex, QStringLiteral("x"), true}}) {
        SCOPED_TRACE(overMatches ? "matches" : "lines");
        const RunResult whole = workflowOf(mode, filter, {repeated(2)})->run(many, limited);
        EXPECT_TRUE(whole.text == many);
        ASSERT_TRUE(whole.limitReached);
        EXPECT_EQ(whole.limitReached->limit, StepLimit::output);
        EXPECT_EQ(whole.limitReached->places,
                  (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("Lines"), .overMatches = overMatches}}));
    }

    // Matching the filter past its backtracking memory gives the filter's failure text.
    const RunResult stackFull =
        workflowOf(RunToLinesType::regex, kStackFillingPattern, {repeated(2)})->run(kStackFillingText, RunContext(runs));
    EXPECT_EQ(stackFull.text, kInvalidFilterRegexText);
    ASSERT_TRUE(stackFull.limitReached);
    EXPECT_EQ(stackFull.limitReached->limit, StepLimit::matchingMemory);
    EXPECT_EQ(stackFull.limitReached->places,
              (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("Lines"), .overMatches = true}}));
}
