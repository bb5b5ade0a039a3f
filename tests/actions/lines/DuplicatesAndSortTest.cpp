/*
 * Checks two line actions: removing repeated lines or words, and reordering lines in original,
 * reverse, alphabetical, random or length order. Table cases run through test::transformed. The
 * memory test calls the static removers with a 1000-byte limit on a test::TestRun context and
 * reads whether a limit was reached. The locale test sets LANG with test::ScopedLang and runs the
 * action on a RunContext built from Environment::fromProcess. Random order is sampled thousands of
 * times to check that it is uniform.
 */
#include "tests/support/CapturedMessages.h"
#include "tests/support/ScopedLang.h"
#include "tests/support/TestActions.h"

#include "actions/lines/TextActionRemoveDuplicates.h"
#include "actions/lines/TextActionReorderLines.h"
#include "base/Environment.h"
#include "engine/RunContext.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

std::string shown(const char16_t* text) { return QString::fromUtf16(text).toStdString(); }

QString removeDuplicates(RemoveDuplicatesType type, const QString& text)
{
    TextActionRemoveDuplicates action;
    action.setOptions({type});
    return transformed(action, text);
}

QString reordered(ReorderLinesType type, const QString& text)
{
    TextActionReorderLines action;
    action.setOptions({type});
    return transformed(action, text);
}

// Sorting the pieces lets two orders of the same lines compare equal.
QStringList sortedLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    lines.sort();
    return lines;
}

} // namespace

TEST(RemoveDuplicates, KeepsTheFirstOfEqualLines)
{
    // Lines are compared exactly, so a difference in case or a trailing space keeps both, but
    // composed and decomposed é match. On "a\n\nb\n" the final empty line repeats the earlier one
    // and goes with its break, giving "a\n\nb".
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a\nb\na\nc", u"a\nb\nc"},
        {u"a\nA", u"a\nA"},
        {u"a \na", u"a \na"},
        // Empty lines before the first kept text leave nothing; the first empty line after it stays.
        {u"\na\n\nb", u"a\nb"},
        {u"a\n\nb\n", u"a\n\nb"},
        {u"a\n", u"a\n"},
        {u"a\n\n", u"a\n"},
        {u"caf\u00E9\ncafe\u0301\ncafe", u"caf\u00E9\ncafe"},
        {u"x\r\nx\nx\r", u"x\r\nx"},
        {u"", u""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(removeDuplicates(RemoveDuplicatesType::duplicatesLines, u16(input)), u16(expected)) << shown(input);
}

TEST(RemoveDuplicates, DropsRepeatedWordsWithTheSeparatorsBeforeThem)
{
    // Words are split at white space, so a comma stays part of "word,". On "a b\na c" the second a
    // goes with the line break before it, leaving "a b c"; separators after the last word stay.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"one two one three", u"one two three"},
        {u"a b\na c", u"a b c"},
        {u"  a  b  a  ", u"  a  b  "},
        {u"a\tb a\n", u"a\tb\n"},
        {u"word, word word", u"word, word"},
        {u"Word word", u"Word word"},
        {u"caf\u00E9 cafe\u0301!", u"caf\u00E9 cafe\u0301!"},
        {u"caf\u00E9 x cafe\u0301", u"caf\u00E9 x"},
        {u"   ", u"   "},
        {u"", u""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(removeDuplicates(RemoveDuplicatesType::duplicatesWords, u16(input)), u16(expected)) << shown(input);
}

// Keys that would outgrow the memory an action may set aside (512 MiB: some eight million different
// lines) leave the text whole rather than half rewritten, and the step says why; repeats of keys
// already seen take nothing more.
TEST(RemoveDuplicates, KeysBeyondTheMemoryLimitLeaveTheInput)
{
    // Twenty different lines written twice pass the limit, so that case expects the text whole and
    // a reported limit. Two keys repeated a thousand times fit and reduce to "a\nb\n".
    constexpr qint64 kLimit = 1000; // about a dozen short keys
    const QString many = QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\n");
    const QString few = QStringLiteral("a\nb\n").repeated(1000);
    struct Case {
        QString text;
        QString expectedLines;
    };
    for (const Case& c : {Case{many + many, many + many}, Case{few, QStringLiteral("a\nb\n")}}) {
        const bool refused = c.text == many + many;
        test::TestRun run;
        EXPECT_EQ(TextActionRemoveDuplicates::removeDuplicateLines(QString(c.text), run.context(), kLimit), c.expectedLines);
        EXPECT_EQ(run.context().takeLimitReached().has_value(), refused);
        // The same cases run again as words, with each line break made a space.
        QString words = c.text;
        words.replace(u'\n', u' ');
        QString expectedWords = c.expectedLines;
        expectedWords.replace(u'\n', u' ');
        EXPECT_EQ(TextActionRemoveDuplicates::removeDuplicateWords(words, run.context(), kLimit), expectedWords);
        EXPECT_EQ(run.context().takeLimitReached().has_value(), refused);
    }
}

TEST(RemoveDuplicates, WordTraceCarriesNoUserText)
{
    test::CapturedMessages messages;
    EXPECT_EQ(removeDuplicates(RemoveDuplicatesType::duplicatesWords, QStringLiteral("secret secret")),
              QStringLiteral("secret"));
    EXPECT_EQ(messages.lines().size(), 2);
    // Two trace lines are written, and neither holds the input word.
    EXPECT_FALSE(messages.joined().contains(QStringLiteral("secret")));
}

TEST(SortLines, OrdersLinesByEachMode)
{
    using T = ReorderLinesType;
    struct Case {
        T type;
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {T::alphabetical, u"10\n9\n100", u"9\n10\n100"},
        {T::alphabetical, u"banana\nApple\ncherry", u"Apple\nbanana\ncherry"},
        {T::alphabetical, u"file10\nfile2\nFile1", u"File1\nfile2\nfile10"},
        // Case decides only between otherwise equal lines; equal lines keep their order.
        {T::alphabetical, u"B\nb\na\nA", u"a\nA\nb\nB"},
        {T::alphabetical, u"b\na\n", u"\na\nb"},
        {T::alphabetical, u"\u00E9\ne\nf", u"e\n\u00E9\nf"},
        {T::reverse, u"a\nb\n", u"\nb\na"},
        {T::reverse, u"a\nb\nc", u"c\nb\na"},
        {T::length, u"ccc\na\nbb\nd\n", u"\na\nd\nbb\nccc"},
        {T::length, u"ab\ne\u0301\nx", u"e\u0301\nx\nab"},
        {T::original, u"b\na\n", u"b\na\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reordered(c.type, u16(c.input)), u16(c.expected)) << int(c.type) << " on " << shown(c.input);
    // Empty and one-line texts come back unchanged in every order, random included.
    for (const T type : {T::original, T::reverse, T::alphabetical, T::random, T::length}) {
        EXPECT_EQ(reordered(type, QString()), QString()) << int(type);
        EXPECT_EQ(reordered(type, QStringLiteral("one line")), QStringLiteral("one line")) << int(type);
    }
}

// Letter case never separates lines, whatever locale the process names. C and POSIX name no
// language: their locale stays en_US_POSIX for numbers and dates, while lines are ordered by the
// root collation, that locale's own (ASCII order) putting every capital first.
TEST(SortLines, AlphabeticalOrderKeepsCasesTogetherInEveryProcessLocale)
{
    struct Case {
        const char* lang;
        const char* locale;
        const char* collation;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "en_US", "en_US"},
        {"de_DE.UTF-8@euro", "de_DE", "de_DE"},
        {"C", "en_US_POSIX", ""},
        {"C.UTF-8", "en_US_POSIX", ""},
        {"POSIX", "en_US_POSIX", ""},
        {"", "en_US_POSIX", ""},
        {nullptr, "en_US_POSIX", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(no LANG)");
        // LANG holds for this scope only, and Environment::fromProcess then reads it.
        const test::ScopedLang lang(c.lang);
        const std::shared_ptr<const Environment> environment = Environment::fromProcess();
        EXPECT_STREQ(environment->locale.getName(), c.locale);
        EXPECT_STREQ(environment->collationLocale().getName(), c.collation);

        TextActionReorderLines action;
        action.setOptions({ReorderLinesType::alphabetical});
        const RunIdentifier runs;
        // The action runs on a context carrying this environment, so its collation is the one just
        // read.
        const RunContext context(runs, {.environment = environment});
        EXPECT_EQ(action.transform(QStringLiteral("kiwi\nFig\nKiwi\nfig\nbanana\nApple\nfile10\nFile2"), context),
                  QStringLiteral("Apple\nbanana\nfig\nFig\nFile2\nfile10\nkiwi\nKiwi"));
    }
}

TEST(SortLines, AlphabeticalOrderHoldsForManyLines)
{
    // Enough lines for the keys to be made in several chunks.
    QStringList lines;
    // 7919 is odd and not a multiple of 5, so it is coprime to 100000, and i*7919 mod 100000
    // visits each number from 0 to 99999 once in scrambled order (1 gives 7919, 2 gives 15838).
    // Every third line carries an é.
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("Line %1%2").arg((i * 7919) % 100000).arg(i % 3 == 0 ? QStringLiteral("é") : QString());
    const QStringList sorted = reordered(ReorderLinesType::alphabetical, lines.join(u'\n')).split(u'\n');
    ASSERT_EQ(sorted.size(), lines.size());
    // With é removed, line i must read "Line i". That holds only when numbers are ordered by value
    // and é never moves a line past a different number.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        QString line = sorted[i];
        line.remove(QStringLiteral("é"));
        ASSERT_EQ(line, QStringLiteral("Line %1").arg(i)) << "at " << i;
    }
}

// Fourteen million short lines would need gigabytes of records: every order leaves them as they
// are and says why.
TEST(SortLines, TooManyLinesForTheWorkingMemoryLeaveTheInput)
{
    // Seven million copies of two lines give fourteen million lines plus a final empty one.
    const QString text = QStringLiteral("b\na\n").repeated(7'000'000);
    for (const ReorderLinesType type :
         {ReorderLinesType::reverse, ReorderLinesType::alphabetical, ReorderLinesType::random, ReorderLinesType::length}) {
        TextActionReorderLines action;
        action.setOptions({type});
        const test::StepOutcome outcome = test::transformedAtLimit(action, text);
        EXPECT_TRUE(outcome.text == text) << int(type);
        EXPECT_EQ(outcome.limit, StepLimit::workingMemory) << int(type);
    }
}

TEST(SortLines, OriginalIsLogged)
{
    test::CapturedMessages messages;
    reordered(ReorderLinesType::original, QStringLiteral("b\na"));
    // The original order logs just one line, its name.
    EXPECT_EQ(messages.lines(), QStringList{QStringLiteral("original")});
}

TEST(SortLines, RandomOrderIsAUniformPermutation)
{
    const QString input = QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\n");
    const QString shuffled = reordered(ReorderLinesType::random, input);
    // Eight lines have 40320 orders, so a shuffle equal to the input fails this check about once
    // in 40320 runs.
    EXPECT_NE(shuffled, input);
    EXPECT_EQ(sortedLines(shuffled), sortedLines(input));

    // Each of the six orders of three lines comes up about equally often.
    std::map<QString, int> seen;
    // 6000 runs expect 1000 of each order. The standard deviation is about 29, so the tolerance of
    // 150 is about five of them.
    constexpr int kRuns = 6000;
    for (int run = 0; run < kRuns; ++run)
        ++seen[reordered(ReorderLinesType::random, QStringLiteral("1\n2\n3"))];
    EXPECT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen)
        EXPECT_NEAR(count, kRuns / 6, 150) << order.toStdString();
}
