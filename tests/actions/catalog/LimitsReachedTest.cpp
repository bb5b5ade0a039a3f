#include "actions/encoding/TextActionEncryption.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/words/TextActionReplaceString.h"
#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <gtest/gtest.h>

#include <functional>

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

// Arrays nested `depth` deep around `count` ones: short, but indented deep when laid out.
QString deepJson(int depth, int count)
{
    return QString(depth, u'[') + QStringLiteral("1,").repeated(count - 1) + u'1' + QString(depth, u']');
}

// A start tag with more attributes than the XML reader may check.
QString crowdedElement()
{
    QString element = QStringLiteral("<r");
    for (int i = 0; i < 100'000; ++i)
        element += QStringLiteral(" a%1=\"\"").arg(i);
    return element + QStringLiteral("/>");
}

} // namespace

// A step that would pass the run's output limit, or a cap on its work, gives its input back (a
// timed-out pattern its failure text) and the run goes on; the result names the step and the limit,
// so that it does not pass for what the workflow would have made. Steps are numbered as the editor
// lists them, disabled ones included.
TEST(LimitsReached, TheRunNamesTheStepThatGaveUp)
{
    constexpr qsizetype kLimit = 4096;
    const QString crowded = crowdedElement();
    struct Case {
        const char* what;
        std::function<TextActionPtr()> make;
        QString input;
        StepLimit limit;
        // Null: the input.
        QString output;
    };
    const Case cases[] = {
        {"Repeat Text 2^27 times", [] { return repeated(qint64(1) << 27); }, QStringLiteral("abc"), StepLimit::output, {}},
        {"Beautify JSON of a deep document", [] { return std::make_shared<TextActionJSON>(); }, deepJson(40, 200),
         StepLimit::output, {}},
        {"Encryption", encryption, QString(4000, u'x'), StepLimit::output, {}},
        {"Replace Text with a pattern that backtracks", [] { return replaced(QStringLiteral("(a+)+$")); },
         QString(30, u'a') + u'!', StepLimit::matchingWork, kNotValidRegExText.toString()},
        {"Beautify XML of a start tag too large to check", [] { return std::make_shared<TextActionXML>(); }, crowded,
         StepLimit::checkingWork, {}},
        {"XML to JSON of the same", [] { return std::make_shared<TextActionXMLtoJSON>(); }, crowded,
         StepLimit::checkingWork, {}},
    };
    RunIdentifier runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextActionPtr step = c.make();
        TextActionSeq workflow(QStringLiteral("Tidy"));
        TextActionPtr skipped = repeated(2);
        skipped->setEnabled(false);
        workflow.setActionsArray({skipped, step});
        const RunResult result = workflow.run(c.input, RunContext(runs, {.outputLimit = kLimit}));
        EXPECT_TRUE(result.text == (c.output.isNull() ? c.input : c.output));
        ASSERT_TRUE(result.limitReached);
        EXPECT_EQ(result.limitReached->limit, c.limit);
        EXPECT_EQ(result.limitReached->outputLimit, kLimit);
        EXPECT_EQ(result.limitReached->places,
                  (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("Tidy"), .step = 2, .actionName = step->name()}}));
    }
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
}
