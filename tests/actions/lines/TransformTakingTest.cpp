/*
 * Checks that every action in a table of option variants gives the same result from
 * transformTaking as from transform, across inputs from the empty string to a 300,000-unit random
 * mix. Each input is tried three ways per action: the const transform, transformTaking on a copy
 * that still shares storage with the input, and transformTaking on a deep copy it owns alone.
 * After each pass that could touch shared storage, the input is compared with a snapshot that owns
 * separate storage, so any write into shared storage shows up as a mismatch. The same table then
 * runs as one workflow, once on the input and once on a deep copy.
 */
#include "tests/support/TestActions.h"

#include "actions/characters/TextActionConvertCase.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionAddSuffix.h"
#include "actions/lines/TextActionDeleteLines.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/lines/TextActionRemoveDuplicates.h"
#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "actions/lines/TextActionReorderLines.h"
#include "actions/lines/TextActionTrimLines.h"
#include "actions/words/TextActionReplaceString.h"
#include "engine/TextActionSeq.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillery;

namespace {

using quillery::test::u16;

// A copy that shares no storage with text.
QString deepCopy(const QString& text) { return QString(text.constData(), text.size()); }

// Builds a fresh action of the given type, applies the options, and pairs it with the label that
// SCOPED_TRACE prints when an expectation fails.
template <typename Action, typename Options>
std::pair<QString, TextActionPtr> labelled(const char* label, const Options& options)
{
    auto action = std::make_shared<Action>();
    action->setOptions(options);
    return {QString::fromLatin1(label), action};
}

// Each entry is its own action instance with its own options. The workflow below holds these same
// instances, so their order here is also the order of the workflow's steps.
std::vector<std::pair<QString, TextActionPtr>> actionTable()
{
    using Replace = TextActionReplaceStringOptions;
    return {
        labelled<TextActionRemoveEmptyLines>("remove empty", TextActionRemoveEmptyLinesOptions{}),
        labelled<TextActionRemoveEmptyLines>("remove double", TextActionRemoveEmptyLinesOptions{true, true}),
        labelled<TextActionRemoveEmptyLines>("remove untrimmed", TextActionRemoveEmptyLinesOptions{false, false}),
        labelled<TextActionRemoveEmptyLines>("remove double untrimmed", TextActionRemoveEmptyLinesOptions{true, false}),
        labelled<TextActionDeleteLines>("delete containing", TextActionDeleteLinesOptions{DeleteLinesType::containingText, "fox", 1}),
        labelled<TextActionDeleteLines>("delete last two", TextActionDeleteLinesOptions{DeleteLinesType::lastNumberLines, "", 2}),
        labelled<TextActionRemoveDuplicates>("remove duplicate lines", TextActionRemoveDuplicatesOptions{}),
        labelled<TextActionRemoveDuplicates>("remove duplicate words",
                                             TextActionRemoveDuplicatesOptions{RemoveDuplicatesType::duplicatesWords}),
        labelled<TextActionTrimLines>("trim both", TextActionTrimLinesOptions{}),
        labelled<TextActionTrimLines>("trim left", TextActionTrimLinesOptions{true, false}),
        labelled<TextActionTrimLines>("trim right", TextActionTrimLinesOptions{false, true}),
        labelled<TextActionTrimLines>("trim neither", TextActionTrimLinesOptions{false, false}),
        // Shorter, as long as, and longer than what they replace; matches longer than the needle.
        labelled<TextActionReplaceString>("fox to cat", Replace{"fox", "cat", true, false}),
        labelled<TextActionReplaceString>("fox to nothing", Replace{"fox", "", true, false}),
        labelled<TextActionReplaceString>("fox to wolves", Replace{"FOX", "wolves", false, false}),
        labelled<TextActionReplaceString>("line feed to blank", Replace{"\\n", " ", true, false}),
        labelled<TextActionReplaceString>("e to E", Replace{"e", "E", true, false}),
        labelled<TextActionReplaceString>("strasse", Replace{"STRASSE", "road", false, false}),
        labelled<TextActionReplaceString>("sharp s grows", Replace{u16(u"\u00DF"), "SSS", false, false}),
        labelled<TextActionReplaceString>("regex", Replace{"(\\w+)@(\\w+)", "$2 at $1", true, true}),
        labelled<TextActionConvertCase>("upper case", TextActionConvertCaseOptions{}),
        labelled<TextActionReorderLines>("sort alphabetically", TextActionReorderLinesOptions{ReorderLinesType::alphabetical}),
        labelled<TextActionReorderLines>("sort by length", TextActionReorderLinesOptions{ReorderLinesType::length}),
        labelled<TextActionReorderLines>("reverse", TextActionReorderLinesOptions{ReorderLinesType::reverse}),
        labelled<TextActionNumberLines>("numbers", TextActionNumberLinesOptions{}),
        labelled<TextActionAddPrefix>("prefix", TextActionAddPrefixOptions{QStringLiteral("> ")}),
        labelled<TextActionAddSuffix>("suffix", TextActionAddSuffixOptions{QStringLiteral(" <")}),
    };
}

// Lines of words, blanks, accents (also decomposed), emoji, ß and CR LF; long enough to be searched
// in several pieces.
QString longText()
{
    const char16_t* const pieces[] = {u"fox", u" ", u"  ", u"\t", u"\n", u"\n\n", u"\r\n", u"e\u0301", u"\u00E9",
                                      u"\u0301", u"\U0001F44D\U0001F3FD", u"\u200D", u"STRASSE", u"stra\u00DFe",
                                      u"ann@host", u"x", u"Fox"};
    // A fixed seed makes the mix the same on every run, so a failure on this input can be
    // reproduced.
    std::mt19937 random(5);
    QString text;
    // Pieces are appended until the size reaches 300,000 UTF-16 units, so the last piece may go a
    // few units past it.
    while (text.size() < 300000)
        text += QString::fromUtf16(pieces[random() % std::size(pieces)]);
    return text;
}

std::vector<QString> inputTable()
{
    return {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("\n"),
        QStringLiteral("\n\n  a fox  \n\t\n\nb\n\n"),
        QStringLiteral("fox fox\r\n\r\n  foxes\t\r\n"),
        u16(u"cafe\u0301 fox\u0301 fox \u00E9e"),
        u16(u"\U0001F44D\U0001F3FDfox\u200D\U0001F44D \u2003fox\u2003"),
        u16(u"STRASSE stra\u00DFe \u1E9E ann@host"),
        u16(u"\u4E2D\u6587\n\u5B57\n\n"), // longer in UTF-8 than in UTF-16
        u16(u"\n\u00E9\n") + QChar(0xD800) + u16(u"\nx\n"), // a lone surrogate has no UTF-8 form
        longText(),
    };
}

} // namespace

// Actions given a text they may change build their output in its storage: what they give must be
// what they give for a text they may not change, and a text shared with another holder must stay
// as it was, through a single action and through a workflow's run.
TEST(TransformTaking, GivesWhatTheSharedTextGivesAndLeavesItsHoldersAlone)
{
    test::TestRun run;
    const auto actions = actionTable();
    for (const QString& input : inputTable()) {
        // The snapshot must not share storage with input: if it did, a write into the shared
        // buffer would change both, and the comparisons below would still pass.
        const QString snapshot = deepCopy(input);
        for (const auto& [label, action] : actions) {
            SCOPED_TRACE(label.toStdString() + " on " + std::to_string(input.size()) + " units");
            // The const transform gives the reference result for the three passes.
            const QString expected = action->transform(input, run.context());
            EXPECT_EQ(input, snapshot);

            // Copying a QString shares its buffer, so the action receives a text it does not own
            // alone and must leave the content of input as it was.
            QString shared = input;
            EXPECT_EQ(action->transformTaking(std::move(shared), run.context()), expected);
            EXPECT_EQ(input, snapshot);

            // A deep copy owns its buffer alone, so this pass lets the action build its output in
            // that storage.
            EXPECT_EQ(action->transformTaking(deepCopy(input), run.context()), expected);
        }

        TextActionSeq workflow(QStringLiteral("all of them"));
        ActionList list;
        for (const auto& entry : actions)
            list.push_back(entry.second);
        workflow.setActionsArray(list);
        // Both runs chain every action of the table in order. The first gets the shared input and
        // the second a text owned alone, and their texts must agree.
        const RunResult kept = workflow.run(input, run.context());
        EXPECT_EQ(input, snapshot);
        const RunResult taken = workflow.run(deepCopy(input), run.context());
        EXPECT_FALSE(kept.cancelled);
        EXPECT_EQ(taken.text, kept.text);
    }
}
