#include "tests/support/TestActions.h"

#include "actions/dates/TextActionAddDate.h"
#include "actions/dates/TextActionDateConverter.h"
#include "base/Environment.h"
#include "engine/FlagStore.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/Utf16.h"
#include "text/DatePatterns.h"
#include "text/LexicalTokenizer.h"
#include "text/NumberReaders.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>
#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

// Runs under en_US and UTC at the given instant for the life of the object.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& now) : previous_(Environment::current())
    {
        Environment::install(Environment::pinned(now, 1));
    }
    ~ScopedClock() { Environment::install(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<const Environment> previous_;
};

QString converted(DateConverterType type, const QString& input, const QString& format = {},
                  const QString& toFormat = u"MM/dd/yy, HH:mm"_qs)
{
    TextActionDateConverter action;
    action.setOptions({.dateConverterType = type, .format = format, .toFormat = toFormat});
    return transformed(action, input);
}

} // namespace

TEST(DateConverter, WritesTimeStampsAsDates)
{
    using T = DateConverterType;
    EXPECT_EQ(converted(T::unixToHumanReadable, u"at 1700000000, 100000000, 12.5 and 100000001\n"_qs, u"yyyy-MM-dd"_qs),
              u"at 2023-11-14, 100000000, 12.5 and 1973-03-03\n"_qs);
    // Thirteen digits still count as seconds: a date far ahead.
    EXPECT_EQ(converted(T::unixToHumanReadable, u"1700000000000"_qs, u"yyyy"_qs), u"55840"_qs);
    // Beyond the calendar's range, the number stays.
    EXPECT_EQ(converted(T::unixToHumanReadable, u"9000000000000000"_qs, u"yyyy"_qs), u"9000000000000000"_qs);
    // No format: the locale's short date and time (whose exact text is ICU's).
    const QString shortStyle = converted(T::unixToHumanReadable, u"1700000000"_qs);
    EXPECT_TRUE(shortStyle.startsWith(u"11/14/23"_qs)) << shortStyle.toStdString();
    // A pattern ICU rejects writes nothing: the numbers stay.
    EXPECT_EQ(converted(T::unixToHumanReadable, u"1700000000"_qs, u"yyyy-jj"_qs), u"1700000000"_qs);
    EXPECT_EQ(converted(T::unixToHumanReadable, QString()), QString());
}

// Only lines with nine digits in a row are tokenized: the result is what converting every number
// token of every line by itself gives, on random lines of words, signs, separators, other digits
// and time stamps.
TEST(DateConverter, TimeStampsAmongOtherNumbersAreWhatEachTokenGives)
{
    using T = DateConverterType;
    const char16_t* const words[] = {u"1700000000", u"+1700000000", u"-1700000000", u"1,700,000,000", u"100000000", u"999999999",
                                     u"0000000001", u"12345678", u"1", u"12", u"x", u"a1700000000", u"1700000000x", u"1700000000.5",
                                     u"\u0661\u0667\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660",
                                     u"caf\u00E9", u"\U0001F600", u"12:30", u" ", u"  ", u"\r", u"\n", u"\n\n", u"\u0301"};
    LexicalTokenizer tokenizer;
    std::mt19937 random(3);
    for (int round = 0; round < 340; ++round) {
        QString text;
        if (round < 40) {
            // A time stamp right after a shorter number, at every offset.
            text = QString(round % 20, u'a') + (round < 20 ? u"1 999999999"_qs : u"12345678x1700000000"_qs);
        }
        for (int i = round < 40 ? 0 : int(random() % 30); i > 0; --i)
            text += QStringView(words[random() % std::size(words)]);
        QStringList lines = text.split(u'\n');
        for (QString& line : lines) {
            QString convertedLine;
            tokenizer.forEachToken(line, [&](const LexicalToken& token) {
                const std::optional<int64_t> number = readInt64(token.text);
                convertedLine += number && *number > 100000000
                                     ? converted(T::unixToHumanReadable, token.text.toString(), u"yyyy-MM-dd"_qs)
                                     : token.text.toString();
            });
            line = convertedLine;
        }
        const QString expected = lines.join(u'\n');
        ASSERT_EQ(converted(T::unixToHumanReadable, text, u"yyyy-MM-dd"_qs), expected) << text.toStdString();
    }
}

TEST(DateConverter, ReadsDatesByTheFallbackOrder)
{
    using T = DateConverterType;
    struct Case {
        const char16_t* input;
        const char16_t* expected;
        const char16_t* format = u"";
    };
    const Case cases[] = {
        // 24 December 2023 either way: day first fails on month 24, month first reads it.
        {u"12/24/23 and 24/12/23", u"1703376000 and 1703376000"},
        // "yy" reads a four-digit year as written.
        {u"12/24/2023", u"1703376000"},
        {u"2024-03-05 14:30:00", u"1709649000"},
        {u"2024-03-05T14:30:00", u"1709649000"},
        {u"2024-03-05T14:30:00+01:00", u"1709645400"},
        {u"2024-03-05T14:30:00Z.", u"1709649000."},
        // The given format comes first; without it this date has no reading.
        {u"24.12.2023", u"1703376000", u"dd.MM.yyyy"},
        {u"24.12.2023", u"24.12.2023"},
        // Found but unreadable by every pattern: it stays.
        {u"Tuesday, March 5, 2024", u"Tuesday, March 5, 2024"},
        // The same date twice: both places.
        {u"24/12/23, again 24/12/23", u"1703376000, again 1703376000"},
        {u"no dates 12:30", u"no dates 12:30"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converted(T::humanReadableToUnix, u16(c.input), u16(c.format)), u16(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

// A date and the time that follows it are one date, read whole by a format that holds the time:
// the panel's default (the locale's short date and time, whose "\u202F" before "PM" people type as
// a blank) and others. 15 March 2024 14:30 UTC is 1710513000; a date alone is its midnight.
TEST(DateConverter, ReadsADateWithTheTimeThatFollowsIt)
{
    using T = DateConverterType;
    const QString shortStyle = shortDateTimePattern(Environment::current()->locale);
    const QString at = u"MMMM d, yyyy 'at' h:mm a"_qs;
    struct Case {
        T type;
        const char16_t* input;
        QString format;
        const char16_t* expected;
    };
    const Case cases[] = {
        {T::humanReadableToUnix, u"3/15/24, 2:30 PM", shortStyle, u"1710513000"},
        {T::humanReadableToUnix, u"3/15/24, 2:30 PM", u"M/d/yy, h:mm\u202Fa"_qs, u"1710513000"},
        {T::humanReadableToUnix, u"Meet 3/15/24, 2:30\u202FPM, not 3/15/24, 3/16/24.", shortStyle,
         u"Meet 1710513000, not 1710460800, 1710547200."},
        {T::humanReadableToUnix, u"03/15/2024 14:30:05", {}, u"1710513005"},
        {T::humanReadableToUnix, u"2024-03-15 14:30:00", {}, u"1710513000"},
        {T::humanReadableToUnix, u"15.03.2024 14:30", u"dd.MM.yyyy HH:mm"_qs, u"1710513000"},
        {T::humanReadableToUnix, u"March 15, 2024 at 2:30 PM", at, u"1710513000"},
        // No format reads this date with its time: it stays whole.
        {T::humanReadableToUnix, u"3/15/24, 2:30 PM", {}, u"3/15/24, 2:30 PM"},
        {T::dateFormat, u"3/15/24, 2:30 PM", shortStyle, u"2024-03-15 14:30"},
        {T::dateFormat, u"March 15, 2024 at 2:30 PM", at, u"2024-03-15 14:30"},
        {T::dateFormat, u"15.03.2024 14:30", u"dd.MM.yyyy HH:mm"_qs, u"2024-03-15 14:30"},
        {T::unixToHumanReadable, u"1710513000", u"dd.MM.yyyy HH:mm"_qs, u"15.03.2024 14:30"},
        {T::unixToHumanReadable, u"1710513000", at, u"March 15, 2024 at 2:30 PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converted(c.type, u16(c.input), c.format, u"yyyy-MM-dd HH:mm"_qs).toStdString(),
                  u16(c.expected).toStdString())
            << int(c.type) << " " << QString::fromUtf16(c.input).toStdString() << " with " << c.format.toStdString();
}

// What Insert Date writes with a format, time included, the Date Converter finds and reads back
// with that format: the panels' default (ICU writes "\u202F" before "PM"), others, and Insert
// Date's own default, a date alone.
TEST(DateConverter, ReadsBackTheDatesInsertDateWrites)
{
    using T = DateConverterType;
    const ScopedClock clock(QDateTime(QDate(2024, 3, 15), QTime(14, 30), QTimeZone::utc()));
    const QString formats[] = {shortDateTimePattern(Environment::current()->locale),
                               u"MMMM d, yyyy 'at' h:mm a"_qs,
                               u"dd.MM.yyyy HH:mm"_qs,
                               u"yyyy-MM-dd HH:mm:ss"_qs,
                               u"MM/dd/yyyy"_qs};
    for (const QString& format : formats) {
        TextActionAddDate insert;
        insert.setOptions({.format = format});
        const QString written = transformed(insert, u"x"_qs);
        const QString seconds = format == u"MM/dd/yyyy"_qs ? u"1710460800"_qs : u"1710513000"_qs;
        EXPECT_EQ(converted(T::humanReadableToUnix, written, format).toStdString(), (seconds + u"\nx"_qs).toStdString())
            << written.toStdString();
    }
}

TEST(DateConverter, ReplacesEachDateTextAsAWhole)
{
    using T = DateConverterType;
    // A shorter date inside a longer one found later is not rewritten there.
    const QString first = converted(T::humanReadableToUnix, u"1/2/24"_qs);
    const QString second = converted(T::humanReadableToUnix, u"11/2/24"_qs);
    ASSERT_NE(first, u"1/2/24"_qs);
    ASSERT_NE(second, u"11/2/24"_qs);
    EXPECT_EQ(converted(T::humanReadableToUnix, u"1/2/24 then 11/2/24"_qs), first + u" then "_qs + second);
    // A replacement is never searched again.
    EXPECT_EQ(converted(T::dateFormat, u"24/12/23 24/12/23"_qs, {}, u"dd/MM/yy"_qs), u"24/12/23 24/12/23"_qs);
}

TEST(DateConverter, RewritesDatesInAnotherFormat)
{
    using T = DateConverterType;
    EXPECT_EQ(converted(T::dateFormat, u"On 2024-03-05 at 9"_qs), u"On 03/05/24, 00:00 at 9"_qs);
    EXPECT_EQ(converted(T::dateFormat, u"On 2024-03-05 at 9"_qs, {}, u"d MMM yyyy"_qs), u"On 5 Mar 2024 at 9"_qs);
    // A format ICU rejects, or one that writes a date as nothing, leaves the dates and time stamps.
    for (const QString& format : {u"yyyy-jj"_qs, QString(), u"xxxxxx"_qs}) {
        EXPECT_EQ(converted(T::dateFormat, u"On 2024-03-05."_qs, {}, format), u"On 2024-03-05."_qs)
            << format.toStdString();
        if (!format.isEmpty()) {
            EXPECT_EQ(converted(T::unixToHumanReadable, u"On 1700000000."_qs, format), u"On 1700000000."_qs)
                << format.toStdString();
        }
    }
}

// Distinct dates beyond the working memory are not gathered: the text comes back as it is, and the
// step says why. As many dates, few of them distinct, fit.
TEST(DateConverter, DistinctDatesBeyondTheWorkingMemoryLeaveTheInput)
{
    constexpr qint64 kLimit = qint64(1) << 20;
    constexpr int kDates = 20'000;
    QString distinct;
    for (QDate day(1970, 1, 1); distinct.size() < kDates * 11; day = day.addDays(1))
        distinct += day.toString(u"yyyy-MM-dd"_qs) + u'\n';
    const QString repeated = u"2024-03-05\n"_qs.repeated(kDates);
    const TextActionDateConverterOptions options{.dateConverterType = DateConverterType::humanReadableToUnix};
    test::TestRun run;
    EXPECT_TRUE(TextActionDateConverter::convert(distinct, options, run.context(), kLimit) == distinct);
    const std::optional<LimitReached> reached = run.context().takeLimitReached();
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->limit, StepLimit::workingMemory);
    EXPECT_EQ(TextActionDateConverter::convert(repeated, options, run.context(), kLimit),
              u"1709596800\n"_qs.repeated(kDates));
    EXPECT_FALSE(TextActionDateConverter::convert(distinct, options, run.context()).contains(u'-'));
    EXPECT_FALSE(run.context().takeLimitReached());
}

TEST(DateConverter, ReaderKeepsDefaultsAndNeverShowsTheFlag)
{
    test::ScopedFlagStore flags;
    TextActionDateConverter action;
    EXPECT_FALSE(action.isNew());
    action.readOptions({{u"DateConverterType"_qs, Value(qint64(3))}, {u"toFormat"_qs, Value(qint64(1))},
                        {u"Format"_qs, Value(u"yyyy"_qs)}});
    EXPECT_EQ(action.options(), (TextActionDateConverterOptions{.format = u"yyyy"_qs}));
    transformed(action, u"1700000000"_qs);
    EXPECT_TRUE(FlagStore::current()->flag(TextActionDateConverter::kNewBadge.key(), true));
}

TEST(AddDate, PlacesTheDate)
{
    using P = AddTextPositionType;
    const ScopedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 30), QTimeZone::utc()));
    struct Case {
        P placement;
        const char16_t* input;
        const char16_t* expected;
        qint64 position = 1;
        const char16_t* search = u"x";
    };
    const Case cases[] = {
        {P::atFirstLine, u"a\nb", u"D\na\nb"},
        {P::atFirstLine, u"", u"D\n"},
        {P::atLastLine, u"a", u"a\nD"},
        {P::atLastLine, u"", u"\nD"},
        {P::atPosition, u"abc", u"Dabc", 1},
        {P::atPosition, u"abc", u"aDbc", 2},
        {P::atPosition, u"abc", u"abDc", 3},
        {P::atPosition, u"abc", u"abcD", 4},
        {P::atPosition, u"abc", u"abcD", 99},
        {P::atPosition, u"a\n\nb", u"aD\nD\nbD", 2},
        // One character each: an emoji with a skin tone, a letter with a combining accent.
        {P::atPosition, u"\U0001F44D\U0001F3FDe\u0301z", u"\U0001F44D\U0001F3FDe\u0301Dz", 3},
        // Below 1: the start of the line.
        {P::atPosition, u"ab\ncd", u"Dab\nDcd", 0},
        {P::atPosition, u"ab", u"Dab", -5},
        {P::atPosition, u"ab", u"Dab", std::numeric_limits<qint64>::min()},
        {P::beforeText, u"x1x", u"Dx1Dx"},
        {P::afterText, u"x1x", u"xD1xD"},
        {P::replaceText, u"x1x", u"D1D"},
        {P::replaceText, u"X1", u"X1"},
        {P::replaceText, u"abc", u"abc", 1, u""},
        {P::replaceText, u"aaaa", u"DD", 1, u"aa"},
    };
    TextActionAddDate action;
    for (const Case& c : cases) {
        action.setOptions({.format = u"yyyy-MM-dd"_qs,
                           .position = c.position,
                           .insetBeforeAfterText = u16(c.search),
                           .textPosition = c.placement});
        QString expected = u16(c.expected);
        expected.replace(u'D', u"2024-03-05"_qs);
        EXPECT_EQ(transformed(action, u16(c.input)), expected)
            << int(c.placement) << " " << QString::fromUtf16(c.input).toStdString();
    }
    // The run's time zone and locale write the date; a rejected format leaves the text.
    action.setOptions({.format = u"EEEE HH:mm"_qs});
    EXPECT_EQ(transformed(action, u"a"_qs), u"Tuesday 10:30\na"_qs);
    action.setOptions({.format = u"yyyy-jj"_qs});
    EXPECT_EQ(transformed(action, u"a"_qs), u"a"_qs);
}

TEST(AddDate, NewActionsShowTheFlagUntilTheFirstRun)
{
    test::ScopedFlagStore flags;
    TextActionAddDate action;
    EXPECT_TRUE(action.isNew());
    test::TestRun run;
    std::thread worker([&] { run.transform(action, u"a"_qs); });
    worker.join();
    EXPECT_TRUE(action.isNew());
    run.applyReports();
    EXPECT_FALSE(action.isNew());
    EXPECT_FALSE(TextActionAddDate::isActionNew());
    EXPECT_FALSE(TextActionAddDate().isNew());
}

TEST(AddDate, ReaderKeepsDefaultsForBadValues)
{
    TextActionAddDate action;
    action.readOptions({{u"InsertPosition"_qs, Value(qint64(6))},
                        {u"Position"_qs, Value(u"3"_qs)},
                        {u"Format"_qs, Value(true)},
                        {u"InsetBeforeAfterText"_qs, Value(u"x"_qs)}});
    EXPECT_EQ(action.options(), (TextActionAddDateOptions{.insetBeforeAfterText = u"x"_qs}));
}
