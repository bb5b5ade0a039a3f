#include "tests/support/CapturedMessages.h"
#include "tests/support/TestActions.h"

#include "actions/words/TextActionReadingTime.h"
#include "actions/words/TextActionStats.h"
#include "engine/ActionFactory.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

QString report(const QString& text)
{
    TextActionStats action;
    return transformed(action, text);
}

QString readingTime(const QString& text, qint64 wordsPerMinute = 238)
{
    TextActionReadingTime action;
    action.setOptions({wordsPerMinute});
    return transformed(action, text);
}

QString words(int count) { return QStringLiteral("word ").repeated(count); }

} // namespace

TEST(TextStatistics, Reports)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u"Total Characters: 0\nTotal Lines: 1\nTotal Words: 0\nUnique Words: 0\n\n\n"
              u"Word (Count)\n--------------------"},
        {u"Hello, hello world!", u"Total Characters: 19\nTotal Lines: 1\nTotal Words: 3\nUnique Words: 2\n\n\n"
                                 u"Word (Count)\n--------------------\nhello (2)\nworld (1)"},
        // An apostrophe and a hyphen split; a symbol stays; a line break at the end adds a line.
        {u"don't e-mail $5\n", u"Total Characters: 16\nTotal Lines: 2\nTotal Words: 5\nUnique Words: 5\n\n\n"
                               u"Word (Count)\n--------------------\ndon (1)\nt (1)\ne (1)\nmail (1)\n$5 (1)"},
        // Characters are what a reader sees; canonically equal words are one word, written as they
        // first occur; equal counts keep the order of first occurrence.
        {u"b a \u00C9t\u00E9 E\u0301T\u00C9 \U0001F468\u200D\U0001F469 a b", u"Total Characters: 17\nTotal Lines: 1\n"
                                     u"Total Words: 7\nUnique Words: 4\n\n\nWord (Count)\n--------------------\n"
                                     u"b (2)\na (2)\n\u00E9t\u00E9 (2)\n\U0001F468\u200D\U0001F469 (1)"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(report(u16(input)), u16(expected)) << QString::fromUtf16(input).toStdString();
    EXPECT_FALSE(makeAction(TextActionType::stats)->hasOptions());
}

// Counts of distinct words beyond the working memory are not kept: the text comes back as it is,
// and the step says why. Lines of distinct words, so that parallel pieces share the limit.
TEST(TextStatistics, DistinctWordsBeyondTheWorkingMemoryLeaveTheInput)
{
    constexpr qint64 kLimit = qint64(1) << 20;
    QString distinct;
    for (int i = 0; i < 100'000; ++i)
        distinct += u'w' + QString::number(i) + QChar(i % 8 == 7 ? u'\n' : u' ');
    test::TestRun run;
    EXPECT_TRUE(TextActionStats::report(distinct, run.context(), kLimit) == distinct);
    const std::optional<LimitReached> reached = run.context().takeLimitReached();
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->limit, StepLimit::workingMemory);
    // As many words, few of them distinct, fit.
    const QString repeated = words(100'000);
    EXPECT_TRUE(TextActionStats::report(repeated, run.context(), kLimit).startsWith(QStringLiteral("Total Characters")));
    EXPECT_TRUE(TextActionStats::report(distinct, run.context()).contains(QStringLiteral("Unique Words: 100000\n")));
    EXPECT_FALSE(run.context().takeLimitReached());
}

TEST(ReadingTime, Times)
{
    EXPECT_EQ(readingTime(words(500)), QStringLiteral("2 minutes, 6 seconds"));
    EXPECT_EQ(readingTime(words(238)), QStringLiteral("1 minutes, 0 seconds"));
    EXPECT_EQ(readingTime(words(119)), QStringLiteral("30 seconds"));
    EXPECT_EQ(readingTime(QString()), QStringLiteral("0 seconds"));
    EXPECT_EQ(readingTime(u16(u"don't, e-mail!")), QStringLiteral("1 seconds")); // four words at 238
    // No words per minute counts as one, instead of dividing by zero.
    EXPECT_EQ(readingTime(words(3), 0), QStringLiteral("3 minutes, 0 seconds"));
    EXPECT_EQ(readingTime(QString(), 0), QStringLiteral("0 seconds"));
    EXPECT_EQ(readingTime(words(500), 60), QStringLiteral("8 minutes, 20 seconds"));
    EXPECT_EQ(readingTime(words(1), std::numeric_limits<qint64>::max()), QStringLiteral("0 seconds"));
    EXPECT_EQ(readingTime(words(119), -238), QStringLiteral("-30 seconds"));
}

TEST(ReadingTime, FirstRunClearsTheNewBadgeOnTheMainThread)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(TextActionType::readingTimeCalculator);
    EXPECT_TRUE(action->isNew());
    EXPECT_TRUE(TextActionReadingTime::isActionNew());

    test::TestRun run;
    std::thread worker([&] { run.transform(*action, QStringLiteral("a b")); });
    worker.join();
    EXPECT_TRUE(action->isNew()); // only reported
    EXPECT_TRUE(TextActionReadingTime::isActionNew());
    run.applyReports();
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(FlagStore::current()->flag(QStringLiteral("isActionReadingTimetNew"), true));
    EXPECT_FALSE(makeAction(TextActionType::readingTimeCalculator)->isNew());
}
