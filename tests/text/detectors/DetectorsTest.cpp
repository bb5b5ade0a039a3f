/*
 * Checks the link, phone-number and date detectors on hand-counted texts, comparing each finding's
 * start in UTF-16 units, its text and its kind. Findings are turned into start-and-text pairs so
 * that failures print readably. Dates are reduced to their ranges so they can share those helpers.
 * expectSound states the ordering and bounds rules every detector must keep, and the hostile-text
 * test applies it to huge and malformed inputs. The last test checks that each streamed form
 * delivers the same findings in the same order and stops when its visitor returns false.
 */
#include "text/detectors/DateDetector.h"
#include "text/detectors/LinkDetector.h"
#include "text/detectors/PhoneNumberDetector.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

using namespace quillery;
using namespace quillery::detectors;

namespace {

// A finding as a test states it: where it starts (UTF-16 units) and its text.
struct Found {
    // Counted in UTF-16 units, so a character outside the BMP, such as an emoji, advances later
    // starts by two.
    qsizetype start;
    QString text;
    // Defaulted equality and the stream operator below let EXPECT_EQ compare and print whole
    // vectors of findings.
    friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found)
{
    return out << found.start << ":\"" << found.text.toStdString() << '"';
}

// Slices the text by each detection's range, so it relies on every range lying inside the text.
std::vector<Found> found(QStringView text, const std::vector<Detection>& detections)
{
    std::vector<Found> result;
    for (const Detection& detection : detections)
        result.push_back({detection.start, text.sliced(detection.start, detection.length).toString()});
    return result;
}

// Drops each date's parsed value and keeps only its range, so dates can go through found and
// expectSound.
std::vector<Detection> rangesOf(const std::vector<DateDetection>& dates)
{
    std::vector<Detection> ranges;
    for (const DateDetection& date : dates)
        ranges.push_back(date.range);
    return ranges;
}

// What every detector promises for any text: sorted, inside the text, not empty, no overlap.
void expectSound(QStringView text, const std::vector<Detection>& detections)
{
    // Starting at 0 also rejects a negative first start. Requiring start >= previousEnd lets
    // findings touch but not overlap: after a finding covering 0..5, one at 5 passes and one at 4
    // fails.
    qsizetype previousEnd = 0;
    for (const Detection& detection : detections) {
        EXPECT_GE(detection.start, previousEnd);
        EXPECT_GT(detection.length, 0);
        EXPECT_LE(detection.end(), text.size());
        previousEnd = detection.end();
    }
}

// Region used to read nationally written phone numbers in most tests.
const icu::Locale kUnitedStates("en_US");

// The numbers found through the phone-number module, which must load beside the test program.
std::vector<Detection> phoneNumbers(QStringView text, const icu::Locale& locale)
{
    PhoneNumberDetections detections = detectPhoneNumbers(text, locale);
    // gtest evaluates the streamed message only when the expectation fails, so error is
    // dereferenced only when it is set. The numbers are still returned either way.
    EXPECT_FALSE(detections.error) << detections.error->description().toStdString();
    return std::move(detections.numbers);
}

} // namespace

TEST(LinkDetector, FindsLinksAndEmailAddressesWithTheirRanges)
{
    constexpr DetectionKind link = DetectionKind::link;
    constexpr DetectionKind email = DetectionKind::emailAddress;
    const struct {
        const char16_t* text;
        std::vector<Found> expected;
        DetectionKind kind;
    } cases[] = {
        {u"see https://example.com/a_(b)).", {{4, u"https://example.com/a_(b)"_qs}}, link},
        {u"(http://example.com/path?q=1#top)", {{1, u"http://example.com/path?q=1#top"_qs}}, link},
        {u"Go to www.example.org, then FTP://files.example.net/x.zip!",
         {{6, u"www.example.org"_qs}, {28, u"FTP://files.example.net/x.zip"_qs}}, link},
        {u"Visit example.com. Or shop.example.co.uk/cart?id=3.",
         {{6, u"example.com"_qs}, {22, u"shop.example.co.uk/cart?id=3"_qs}}, link},
        {u"\"https://example.com/q\"", {{1, u"https://example.com/q"_qs}}, link},
        {u"localhost:8080 and http://localhost:8080/x", {{19, u"http://localhost:8080/x"_qs}}, link},
        {u"é→ https://ex.com 😀 www.a.org", {{3, u"https://ex.com"_qs}, {21, u"www.a.org"_qs}}, link},
        {u"mailto:someone@example.org.", {{0, u"mailto:someone@example.org"_qs}}, link},
        {u"Write to jane.doe+news@example.org.", {{9, u"jane.doe+news@example.org"_qs}}, email},
        {u"ü a_b@mail.example.co.uk, c@d.io", {{2, u"a_b@mail.example.co.uk"_qs}, {26, u"c@d.io"_qs}}, email},
        // Nothing: file names, a missing blank, bare schemes, words around a host; no dot after
        // "@", a one-letter or numeric top-level domain, nothing before "@".
        {u"setup.py notes.md done.It 3.14 http:// www. https://", {}, link},
        {u"xexample.com_ file_name.com", {}, link},
        {u"root@localhost a@b.c x@1.23 @example.com", {}, email},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::vector<Detection> links = detectLinks(text);
        EXPECT_EQ(found(text, links), c.expected) << text.toStdString();
        for (const Detection& detection : links)
            EXPECT_EQ(detection.kind, c.kind) << text.toStdString();
    }
}

// In "ß: +44 20 7031 3000, or +1 650-253-0000." the sign of the first number is at unit 3, and the
// second number starts at 24, after 16 units of number and ", or ".
TEST(PhoneNumberDetector, FindsValidNumbersWithTheirRanges)
{
    const struct {
        const char16_t* text;
        std::vector<Found> expected;
    } cases[] = {
        {u"Call (650) 253-0000 now", {{5, u"(650) 253-0000"_qs}}},
        {u"ß: +44 20 7031 3000, or +1 650-253-0000.", {{3, u"+44 20 7031 3000"_qs}, {24, u"+1 650-253-0000"_qs}}},
        {u"😀 650.253.0000\n212 555 0199", {{3, u"650.253.0000"_qs}, {16, u"212 555 0199"_qs}}},
        {u"one: 650-253-0000\ntwo: 415-555-2671", {{5, u"650-253-0000"_qs}, {23, u"415-555-2671"_qs}}},
        // Too short, invalid for the region, a date, no digits at all.
        {u"1234 555-1234 000-000-0000 2024-03-05 no digits here", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::vector<Detection> numbers = phoneNumbers(text, kUnitedStates);
        EXPECT_EQ(found(text, numbers), c.expected) << text.toStdString();
        for (const Detection& number : numbers)
            EXPECT_EQ(number.kind, DetectionKind::phoneNumber);
    }
}

TEST(PhoneNumberDetector, ReadsNationalNumbersInTheLocalesRegion)
{
    // A national number is only recognised when the locale's region says how to read it: the same
    // text gives nothing for en_US and one whole finding for de_DE.
    const QString text = u"030 1234567"_qs; // a Berlin number written nationally
    EXPECT_TRUE(phoneNumbers(text, kUnitedStates).empty());
    EXPECT_EQ(found(text, phoneNumbers(text, icu::Locale("de_DE"))), (std::vector<Found>{{0, text}}));

    const struct {
        const char* locale;
        const char* region;
    } regions[] = {{"en_US", "US"}, {"de_CH", "CH"}, {"de", "DE"}, {"fr", "FR"}, {"", "US"}, {"en_ZZ", "US"}};
    // A language-only locale maps to a region ("de" to DE, "fr" to FR). The empty locale and
    // "en_ZZ" both give US.
    for (const auto& r : regions)
        EXPECT_EQ(phoneNumberRegion(icu::Locale(r.locale)), r.region) << r.locale;
}

TEST(DateDetector, FindsDatesWithTheirRangesAndValues)
{
    // A date without a time: the time flag is false, the time fields are zero and there is no
    // offset. yearDigits records how many digits were written, so "24" stays year 24 with 2
    // digits.
    const auto date = [](int year, int yearDigits, int month, int day) {
        return DateValue{year, yearDigits, month, day, false, 0, 0, 0, 0, std::nullopt};
    };
    // The offset is in minutes: "+01:00" gives 60, and "-0530" gives -(5 × 60 + 30) = -330.
    const auto at = [](const DateValue& day, int hour, int minute, int second = 0, int millisecond = 0,
                       std::optional<int> offset = std::nullopt) {
        return DateValue{day.year, day.yearDigits, day.month, day.day, true, hour, minute, second, millisecond, offset};
    };
    // "1/2/24" reads as month 1, day 2, while "24/12/23" reads day first because 24 cannot be a
    // month. An impossible time such as "25:00" is left out and the date alone is kept. "12:05
    // a.m." gives hour 0, and ".25" seconds gives 250 milliseconds.
    const struct {
        const char16_t* text;
        QString expectedText;
        qsizetype expectedStart;
        DateValue expected;
    } cases[] = {
        {u"Due 12/24/2023.", u"12/24/2023"_qs, 4, date(2023, 4, 12, 24)},
        {u"é 24/12/23", u"24/12/23"_qs, 2, date(23, 2, 12, 24)},
        {u"1/2/24", u"1/2/24"_qs, 0, date(24, 2, 1, 2)},
        {u"1/2/1/24", u"1/2/1/24"_qs, 0, date(24, 2, 1, 2)},
        {u"on 24.12.2023, ok", u"24.12.2023"_qs, 3, date(2023, 4, 12, 24)},
        {u"2024-02-29", u"2024-02-29"_qs, 0, date(2024, 4, 2, 29)},
        {u"2024/3/5", u"2024/3/5"_qs, 0, date(2024, 4, 3, 5)},
        {u"2024-03-05T14:30:00Z", u"2024-03-05T14:30:00Z"_qs, 0, at(date(2024, 4, 3, 5), 14, 30, 0, 0, 0)},
        {u"😀2024-03-05 14:30:00.25+01:00!", u"2024-03-05 14:30:00.25+01:00"_qs, 2,
         at(date(2024, 4, 3, 5), 14, 30, 0, 250, 60)},
        {u"2024-03-05T09:15-0530", u"2024-03-05T09:15-0530"_qs, 0, at(date(2024, 4, 3, 5), 9, 15, 0, 0, -330)},
        {u"12/24/2023 23:59:59", u"12/24/2023 23:59:59"_qs, 0, at(date(2023, 4, 12, 24), 23, 59, 59)},
        {u"1/2/24 2:30 PM", u"1/2/24 2:30 PM"_qs, 0, at(date(24, 2, 1, 2), 14, 30)},
        {u"1/2/24 12:05 a.m.", u"1/2/24 12:05 a.m."_qs, 0, at(date(24, 2, 1, 2), 0, 5)},
        {u"1/2/24 25:00", u"1/2/24"_qs, 0, date(24, 2, 1, 2)},
        {u"1/2/24, 25:00", u"1/2/24"_qs, 0, date(24, 2, 1, 2)},
        {u"Due 3/15/24, 2:30\u202FPM.", u"3/15/24, 2:30\u202FPM"_qs, 4, at(date(24, 2, 3, 15), 14, 30)},
        {u"March 15, 2024 at 2:30 PM", u"March 15, 2024 at 2:30 PM"_qs, 0, at(date(2024, 4, 3, 15), 14, 30)},
        {u"It is March 5, 2024 at noon", u"March 5, 2024"_qs, 6, date(2024, 4, 3, 5)},
        {u"Sept. 30th 2023", u"Sept. 30th 2023"_qs, 0, date(2023, 4, 9, 30)},
        {u"the 5th of March, 2024.", u"5th of March, 2024"_qs, 4, date(2024, 4, 3, 5)},
        {u"Tuesday, March 5, 2024", u"Tuesday, March 5, 2024"_qs, 0, date(2024, 4, 3, 5)},
        {u"Fri 5 Jan 2024 10:00", u"Fri 5 Jan 2024 10:00"_qs, 0, at(date(2024, 4, 1, 5), 10, 0)},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::vector<DateDetection> dates = detectDates(text);
        // ASSERT_EQ ends the test on the first case without exactly one date, so dates[0] is never
        // read from an empty vector.
        ASSERT_EQ(dates.size(), 1u) << text.toStdString();
        EXPECT_EQ(found(text, rangesOf(dates)), (std::vector<Found>{{c.expectedStart, c.expectedText}}))
            << text.toStdString();
        EXPECT_EQ(dates[0].range.kind, DetectionKind::date);
        EXPECT_EQ(dates[0].value, c.expected) << text.toStdString();
    }
}

TEST(DateDetector, RejectsWhatIsNoDate)
{
    // Covers impossible dates (2023-02-29, 31/04), digits or letters touching the date, a month
    // without a day, a misspelled month, and a time or weekday standing alone.
    const char16_t* texts[] = {
        u"13/13/2023",     u"31/04/24",        u"2023-02-29", u"2024-13-01",    u"29/2/23",
        u"1.2.3.2024",     u"v12/24/2023",     u"12/24/20234", u"12/24/2023x",  u"1/2/345",
        u"12/24-2023",     u"tomorrow",        u"March 2024", u"Marchy 5, 2024", u"March 32, 2024",
        u"5 of Mayday 2024", u"Monday",        u"10:30",      u"1/2/24:5",      u"2024-03-05T25:00",
    };
    for (const char16_t* text : texts)
        EXPECT_TRUE(detectDates(QString::fromUtf16(text)).empty()) << QString::fromUtf16(text).toStdString();
}

TEST(DateDetector, FindsSeveralDatesInOrder)
{
    const QString text = u"From 1/2/24 to 2024-02-03, then March 5, 2024; 1/2/24 again"_qs;
    // Each finding gets its own start, and the repeated "1/2/24" is reported twice, at 5 and at
    // 47.
    EXPECT_EQ(found(text, rangesOf(detectDates(text))),
              (std::vector<Found>{{5, u"1/2/24"_qs}, {15, u"2024-02-03"_qs}, {32, u"March 5, 2024"_qs},
                                  {47, u"1/2/24"_qs}}));
}

// Texts built to hurt: huge, lone surrogates, floods of almost-matches. Every detector keeps its
// promise on each (and returns in reasonable time: the run would time out otherwise).
TEST(Detectors, StaySoundOnHostileTexts)
{
    // The lone surrogate at unit 0 puts the date at 1. The date and its blank fill units 1 to 11,
    // 0xDC00 is at 12, the link covers 13 to 27, 0xDBFF is at 28 and "(650)" starts at 30.
    const QString loneSurrogates = QString(QChar(0xD800)) + u"12/24/2023 "_qs + QChar(0xDC00) +
                                   u"www.example.com"_qs + QChar(0xDBFF) + u" (650) 253-0000"_qs + QChar(0xD83D);
    // Each text is built to strain one detector: one unbroken digit run, floods of partial dates,
    // links or addresses, deep parentheses around a link, and a text made only of lone low
    // surrogates.
    const QString texts[] = {
        QString(),
        loneSurrogates,
        QString(1 << 20, u'7'),
        u"1 "_qs.repeated(1 << 15),
        u"650-253-0000, "_qs.repeated(1 << 12),
        u"1/2/"_qs.repeated(1 << 14),
        u"a."_qs.repeated(1 << 19),
        u"a@b."_qs.repeated(1 << 18),
        u"http://"_qs.repeated(1 << 17),
        u"(((((("_qs.repeated(1 << 16) + u"http://x.com/"_qs + u"))))))"_qs.repeated(1 << 16),
        u"no digits and no links at all, just words. "_qs.repeated(1 << 14),
        u"2024-03-05T"_qs.repeated(1 << 13),
        QString(1 << 20, QChar(0xDC00)),
    };
    for (const QString& text : texts) {
        // Labels failures with the first 40 units of the text, since the whole text can reach a
        // million units.
        SCOPED_TRACE(text.left(40).toStdString());
        expectSound(text, detectLinks(text));
        expectSound(text, phoneNumbers(text, kUnitedStates));
        expectSound(text, rangesOf(detectDates(text)));
    }
    // A lone surrogate ends a link and does not hide the findings around it.
    EXPECT_EQ(found(loneSurrogates, detectLinks(loneSurrogates)), (std::vector<Found>{{13, u"www.example.com"_qs}}));
    EXPECT_EQ(found(loneSurrogates, phoneNumbers(loneSurrogates, kUnitedStates)),
              (std::vector<Found>{{30, u"(650) 253-0000"_qs}}));
    EXPECT_EQ(found(loneSurrogates, rangesOf(detectDates(loneSurrogates))), (std::vector<Found>{{1, u"12/24/2023"_qs}}));

    // A flood of numbers on one line: each is still found once, whole.
    const QString flood = u"650-253-0000, "_qs.repeated(1000);
    // Each "650-253-0000, " is 14 units long, so the k-th number must start at k × 14.
    const std::vector<Detection> numbers = phoneNumbers(flood, kUnitedStates);
    ASSERT_EQ(numbers.size(), 1000u);
    for (qsizetype k = 0; k < 1000; ++k)
        EXPECT_EQ(numbers[k].start, k * 14);
}

// The streamed forms hand over the findings in order and stop as soon as the visitor says so.
TEST(Detectors, StreamedFindingsStopWhenTheVisitorSays)
{
    // Each repetition holds two links, two phone numbers and two dates, so three repetitions give
    // six findings for each detector.
    const QString text = u"www.a.org, call 650-253-0000 on 1/2/24; www.b.org, or (650) 253-0001 by 2024-03-05. "_qs.repeated(3);
    using Stream = std::function<void(const std::function<bool(const Detection&)>&)>;
    const struct {
        const char* name;
        std::vector<Detection> all;
        Stream stream;
    } detectors[] = {
        {"links", detectLinks(text), [&](const auto& visit) { forEachLink(text, visit); }},
        {"phone numbers", phoneNumbers(text, kUnitedStates),
         [&](const auto& visit) { EXPECT_FALSE(forEachPhoneNumber(text, kUnitedStates, visit)); }},
        {"dates", rangesOf(detectDates(text)),
         [&](const auto& visit) { forEachDate(text, [&](const DateDetection& date) { return visit(date.range); }); }},
    };
    for (const auto& detector : detectors) {
        SCOPED_TRACE(detector.name);
        ASSERT_EQ(detector.all.size(), 6u);
        // The visitor returns false once it has seen the wanted count. With 4 it returns true for
        // the first three findings and false on the fourth, so exactly four are kept.
        for (const std::size_t wanted : {std::size_t(1), std::size_t(4)}) {
            std::vector<Detection> seen;
            detector.stream([&](const Detection& found) {
                seen.push_back(found);
                return seen.size() < wanted;
            });
            // Comparing against a prefix of the full result shows the streamed findings arrive in
            // the same order as the collected ones.
            EXPECT_EQ(seen, std::vector<Detection>(detector.all.begin(), detector.all.begin() + qsizetype(wanted)));
        }
    }
}
