/*
 * Runs the insert actions on table cases through test::transformed and compares their output:
 * inserting a text at lines, positions, words, characters or around a searched text, adding a
 * prefix and a suffix to non-empty lines, and repeating the input with a delimiter. The limit
 * tests use test::transformedAtLimit and expect the input back with StepLimit::output. The last
 * test transforms on a worker thread through a test::TestRun and expects the new badge to change
 * only when that run's reports are applied.
 */
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestActions.h"

#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionAddSuffix.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/insert/TextActionRepeatText.h"
#include "engine/ActionFactory.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

std::string shown(const char16_t* text) { return QString::fromUtf16(text).toStdString(); }

// The largest qint64, used as a position and as a copy count to probe the extremes.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

TEST(InsertText, InsertsAtEachPlace)
{
    using T = InsertTextType;
    struct Case {
        T type;
        const char16_t* inset;
        const char16_t* search;
        qint64 position;
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {T::atFirstLine, u"T", u"", 10, u"a\nb", u"T\na\nb"},
        {T::atFirstLine, u"T", u"", 10, u"", u"T\n"},
        {T::atFirstLine, u"", u"", 10, u"a", u"\na"},
        {T::atLastLine, u"T", u"", 10, u"a", u"a\nT"},
        {T::atLastLine, u"T", u"", 10, u"", u"\nT"},
        {T::atPosition, u"T", u"", 1, u"ab\ncd", u"Tab\nTcd"},
        {T::atPosition, u"T", u"", 3, u"abcdef", u"abTcdef"},
        {T::atPosition, u"T", u"", 3, u"ab\n\nabc", u"abT\nT\nabTc"},
        {T::atPosition, u"T", u"", 10, u"abcdefghijk", u"abcdefghiTjk"},
        {T::atPosition, u"T", u"", 2, u"e\u0301x", u"e\u0301Tx"},
        {T::atPosition, u"T", u"", 0, u"ab", u"Tab"},
        {T::atPosition, u"T", u"", -5, u"ab", u"Tab"},
        {T::atPosition, u"T", u"", kMax, u"ab", u"abT"},
        {T::atPosition, u"", u"", 2, u"ab\ncd", u"ab\ncd"},
        {T::beforeEveryWord, u"#", u"", 10, u"one two\nthree", u"#one #two\n#three"},
        {T::afterEveryWord, u",", u"", 10, u"one two\nthree", u"one, two,\nthree,"},
        {T::beforeEveryWord, u"#", u"", 10, u"  a  b\t ", u"  #a  #b\t "},
        {T::afterEveryWord, u"#", u"", 10, u"   \n ", u"   \n "},
        {T::beforeText, u"[", u"b", 10, u"abcb", u"a[bc[b"},
        {T::afterText, u"[", u"b", 10, u"abcb", u"ab[cb["},
        {T::afterText, u"|", u"aa", 10, u"aaa", u"aa|a"},
        {T::beforeText, u"[", u"\u00E9", 10, u"cafe\u0301 e", u"caf[e\u0301 e"},
        {T::beforeText, u"[", u"", 10, u"abc", u"abc"},
        {T::afterEveryCharacter, u"-", u"", 10, u"ab\nc", u"a-b-\n-c-"},
        {T::afterEveryCharacter, u"-", u"", 10, u"e\u0301\r\n", u"e\u0301-\r\n-"},
        {T::afterEveryCharacter, u"-", u"", 10, u"", u""},
    };
    for (const Case& c : cases) {
        TextActionInsertText action;
        action.setOptions({c.type, u16(c.inset), u16(c.search), c.position});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected)) << int(c.type) << " on " << shown(c.input);
    }
}

// A 2^20-character inset after each of 601 characters, or after each of the 300 matches of "a",
// would make hundreds of millions of characters, so the step must refuse it whole.
TEST(InsertText, OutputOverTheLimitLeavesTheInputUnchanged)
{
    const QString inset(1 << 20, u'x');
    const QString input = QString(300, u'a') + u' ' + QString(300, u'b');
    for (const InsertTextType type : {InsertTextType::afterEveryCharacter, InsertTextType::afterText}) {
        TextActionInsertText action;
        action.setOptions({type, inset, QStringLiteral("a"), 10});
        const test::StepOutcome outcome = test::transformedAtLimit(action, input);
        EXPECT_EQ(outcome.text, input) << int(type);
        EXPECT_EQ(outcome.limit, StepLimit::output) << int(type);
    }
}

TEST(AddPrefixAndSuffix, MarkEveryNonEmptyLine)
{
    struct Case {
        const char16_t* prefix;
        const char16_t* suffix;
        const char16_t* input;
        const char16_t* expected;
    };
    // Empty lines are left alone, while a line of spaces or a lone "\r" still counts as text; on
    // "a\r\n\r\n" the suffix goes after each "\r" and before each "\n".
    const Case cases[] = {
        {u"> ", u"", u"a\n\nb", u"> a\n\n> b"},
        {u"> ", u"", u"", u""},
        {u"> ", u"", u"a\r\n\r", u"> a\r\n> \r"},
        {u"> ", u"", u"  \n", u">   \n"},
        {u"", u";", u"a\nb\n", u"a;\nb;\n"},
        {u"", u";", u"a\r\n\r\n", u"a\r;\n\r;\n"},
        {u"", u"", u"a\n", u"a\n"},
    };
    for (const Case& c : cases) {
        TextActionAddPrefix prefix;
        prefix.setOptions({u16(c.prefix)});
        TextActionAddSuffix suffix;
        suffix.setOptions({u16(c.suffix)});
        const QString input = u16(c.input);
        EXPECT_EQ(transformed(suffix, transformed(prefix, input)), u16(c.expected)) << shown(c.input);
    }
}

TEST(RepeatText, RepeatsWithTheResolvedDelimiter)
{
    struct Case {
        qint64 copies;
        const char16_t* delimiter;
        const char16_t* input;
        const char16_t* expected;
    };
    // Escapes in the delimiter are resolved first, so a backslash followed by n becomes a line
    // break. One copy or fewer gives the input once, and three copies of an empty input leave just
    // the two delimiters between them.
    const Case cases[] = {
        {3, u"\\n", u"ab", u"ab\nab\nab"},
        {1, u"\\n", u"ab", u"ab"},
        {3, u", ", u"ab", u"ab, ab, ab"},
        {2, u"\\t", u"ab", u"ab\tab"},
        {2, u"\\\\n", u"ab", u"ab\\\nab"},
        {2, u"\\t\\n", u"ab", u"ab\t\nab"},
        {3, u"-", u"", u"--"},
        {6, u"-", u"x", u"x-x-x-x-x-x"},
        {5, u"", u"ab", u"ababababab"},
        {0, u"-", u"ab", u"ab"},
        {-4, u"-", u"ab", u"ab"},
        // Nothing to write, however many copies.
        {kMax, u"", u"", u""},
    };
    test::ScopedFlagStore flags;
    for (const Case& c : cases) {
        TextActionRepeatText action;
        action.setOptions({c.copies, u16(c.delimiter)});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected)) << c.copies << " " << shown(c.delimiter);
    }
}

// The counts run from 2^28 copies of "ab" with line breaks between them, about 805 million
// characters, up to kMax copies; each is refused, and the input comes back.
TEST(RepeatText, TooManyCopiesLeaveTheInputUnchanged)
{
    test::ScopedFlagStore flags;
    for (const qint64 copies : {qint64(1'000'000'000'000), kMax, qint64(1) << 28}) {
        TextActionRepeatText action;
        action.setOptions({copies, QStringLiteral("\\n")});
        const test::StepOutcome outcome = test::transformedAtLimit(action, QStringLiteral("ab"));
        EXPECT_EQ(outcome.text, QStringLiteral("ab")) << copies;
        EXPECT_EQ(outcome.limit, StepLimit::output) << copies;
    }
}

TEST(RepeatText, FirstRunClearsTheNewBadgeThroughTheRunReport)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(TextActionType::repeatText);
    const TextActionPtr earlier = makeAction(TextActionType::repeatText);
    EXPECT_TRUE(action->isNew());
    EXPECT_TRUE(TextActionRepeatText::isActionNew());

    test::TestRun run;
    // The transforms run on another thread, which shows that the run itself leaves both flags
    // untouched until its reports are applied.
    std::thread worker([&] {
        for (const char* text : {"a", "b"})
            run.transform(*action, QString::fromUtf8(text));
    });
    worker.join();
    // The run only reported the change.
    EXPECT_TRUE(TextActionRepeatText::isActionNew());
    EXPECT_TRUE(action->isNew());
    int announcements = 0;
    QObject::connect(action.get(), &TextAction::isNewChanged, [&] { ++announcements; });
    // Two transforms, one announcement. Applying the reports clears the class-wide flag and this
    // action's badge, while an action made before the run still shows new and one made after it
    // does not.
    run.applyReports();
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(TextActionRepeatText::isActionNew());
    EXPECT_FALSE(action->isNew());
    EXPECT_TRUE(earlier->isNew());
    EXPECT_FALSE(makeAction(TextActionType::repeatText)->isNew());
}
