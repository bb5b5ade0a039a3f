#include "text/detectors/DateDetector.h"

#include "text/CharacterSets.h"
#include "text/DatePatterns.h"
#include "text/detectors/Scalars.h"

#include <optional>
#include <string_view>

namespace quillery::detectors {

namespace {

constexpr std::u16string_view kMonthNames[] = {u"january", u"february", u"march",     u"april",
                                                u"may",     u"june",     u"july",      u"august",
                                                u"september", u"october", u"november", u"december"};
constexpr std::u16string_view kWeekdayNames[] = {u"monday", u"tuesday",  u"wednesday", u"thursday",
                                                  u"friday", u"saturday", u"sunday"};

// What may stand between a date and its time: the locales' short styles join them with a blank or
// a comma and a blank ("3/15/24, 2:30 PM"), the longer ones with "at".
constexpr std::u16string_view kTimeJoins[] = {u" ", u", ", u" at "};

// The blanks allowed before "AM" or "PM": ICU's patterns put a narrow no-break space there
// ("h:mm\u202Fa"), so the dates it writes hold one.
bool isMeridiemBlank(char16_t c) { return c == u' ' || readsAsBlank(QChar(c)); }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The length of a month; year < 0 when the year is not known, where February may have 29 days.
int daysInMonth(int month, int year)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2)
        return year < 0 || isLeapYear(year) ? 29 : 28;
    return days[month - 1];
}

// A year as the leap-year rule sees it: a 2-digit year is leap when divisible by 4 (its century
// is not known).
int leapYearOf(int year, int digits) { return digits == 2 ? (year % 4 == 0 ? 2000 : 2001) : year; }

bool isValidDay(int month, int day, int year)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(month, year);
}

struct Number {
    int value = 0;
    int digits = 0;
    qsizetype end = 0;
};

// A date read so far and where its text ends.
struct Found {
    qsizetype end = 0;
    DateValue value;
};

DateValue dateOf(int year, int yearDigits, int month, int day)
{
    DateValue date;
    date.year = year;
    date.yearDigits = yearDigits;
    date.month = month;
    date.day = day;
    return date;
}

class DateScanner {
public:
    explicit DateScanner(QStringView text) : text_(text) {}

    void scan(const std::function<bool(const DateDetection&)>& visit) const
    {
        qsizetype i = 0;
        while (i < text_.size()) {
            const char16_t c = text_[i].unicode();
            std::optional<Found> date;
            if ((isAsciiDigit(c) || isAsciiLetter(c)) && !isAlphanumeric(scalarBefore(text_, i)))
                date = isAsciiDigit(c) ? numericOrDayFirstDate(i) : namedDate(i);
            if (date) {
                if (!visit({{i, date->end - i, DetectionKind::date}, date->value}))
                    return;
                i = date->end;
            } else {
                i += scalarLength(text_, i);
            }
        }
    }

private:
    // The ASCII digits at i, when there are 1 to maxDigits of them.
    std::optional<Number> numberAt(qsizetype i, int maxDigits) const
    {
        Number number{0, 0, i};
        while (isAsciiDigit(unitAt(text_, number.end))) {
            if (++number.digits > maxDigits)
                return std::nullopt;
            number.value = number.value * 10 + (text_[number.end].unicode() - u'0');
            ++number.end;
        }
        if (number.digits == 0)
            return std::nullopt;
        return number;
    }

    // Whether a date or time may end at end: no letter or digit follows, nor one of the joining
    // characters (the separator, ":" or ".") and a digit, which would make it part of a longer run.
    bool endsCleanly(qsizetype end, char16_t separator) const
    {
        if (end >= text_.size())
            return true;
        if (isAlphanumeric(scalarAt(text_, end)))
            return false;
        const char16_t next = text_[end].unicode();
        return !((next == separator || next == u':' || next == u'.') && isAsciiDigit(unitAt(text_, end + 1)));
    }

    // Whether a numeric date at start continues a longer run: its separator or ":" and a digit
    // before it.
    bool continuesRun(qsizetype start, char16_t separator) const
    {
        if (start < 2)
            return false;
        const char16_t before = text_[start - 1].unicode();
        return (before == separator || before == u':') && isAsciiDigit(text_[start - 2].unicode());
    }

    // The end of a date starting with a digit at i.
    std::optional<Found> numericOrDayFirstDate(qsizetype i) const
    {
        const std::optional<Number> first = numberAt(i, 4);
        if (!first)
            return std::nullopt;
        const char16_t separator = unitAt(text_, first->end);
        if (separator != u'/' && separator != u'-' && separator != u'.')
            return first->digits <= 2 ? dayFirstNamedDate(*first) : std::nullopt;
        if (continuesRun(i, separator))
            return std::nullopt;

        const std::optional<Number> second = numberAt(first->end + 1, 2);
        if (!second || unitAt(text_, second->end) != separator)
            return std::nullopt;
        if (first->digits == 4) {
            const std::optional<Number> day = numberAt(second->end + 1, 2);
            if (!day || !isValidDay(second->value, day->value, first->value))
                return std::nullopt;
            return withTime(day->end, separator, true, separator == u'-',
                            dateOf(first->value, 4, second->value, day->value));
        }
        if (first->digits > 2)
            return std::nullopt;

        const std::optional<Number> third = numberAt(second->end + 1, 4);
        if (!third)
            return std::nullopt;
        // Month, day, month again and a year.
        if (separator == u'/' && third->digits <= 2 && unitAt(text_, third->end) == u'/') {
            const std::optional<Number> year = numberAt(third->end + 1, 4);
            if (year && (year->digits == 2 || year->digits == 4) && third->value >= 1 && third->value <= 12 &&
                isValidDay(first->value, second->value, leapYearOf(year->value, year->digits)))
                return withTime(year->end, separator, false, false,
                                dateOf(year->value, year->digits, first->value, second->value));
        }
        if (third->digits != 2 && third->digits != 4)
            return std::nullopt;
        // Month first when it reads so, else day first.
        const int year = leapYearOf(third->value, third->digits);
        DateValue date = dateOf(third->value, third->digits, first->value, second->value);
        if (!isValidDay(first->value, second->value, year)) {
            if (!isValidDay(second->value, first->value, year))
                return std::nullopt;
            std::swap(date.month, date.day);
        }
        return withTime(third->end, separator, false, false, date);
    }

    // The end of a date whose day, month and year end at dateEnd, with the time that follows it
    // after one of kTimeJoins. A year-first date may be followed by "T" and a time, which must then
    // be sound.
    std::optional<Found> withTime(qsizetype dateEnd, char16_t separator, bool yearFirst, bool zoneAllowed,
                                  const DateValue& date) const
    {
        if (yearFirst && unitAt(text_, dateEnd) == u'T')
            return timeEnd(dateEnd + 1, zoneAllowed, true, date);
        for (const std::u16string_view join : kTimeJoins) {
            if (!startsWithIgnoringCase(text_, dateEnd, join))
                continue;
            if (std::optional<Found> withTimeOfDay = timeEnd(dateEnd + qsizetype(join.size()), zoneAllowed, false, date))
                return withTimeOfDay;
        }
        if (!endsCleanly(dateEnd, separator))
            return std::nullopt;
        return Found{dateEnd, date};
    }

    // The end of a time of day at i: "H:mm" or "HH:mm", optional ":ss" and fraction, then a zone
    // (when allowed, after "T" or seconds) or "AM"/"PM".
    std::optional<Found> timeEnd(qsizetype i, bool zoneAllowed, bool afterT, DateValue date) const
    {
        const std::optional<Number> hour = numberAt(i, 2);
        if (!hour || unitAt(text_, hour->end) != u':')
            return std::nullopt;
        const std::optional<Number> minute = numberAt(hour->end + 1, 2);
        if (!minute || minute->digits != 2 || hour->value > 23 || minute->value > 59)
            return std::nullopt;
        qsizetype end = minute->end;
        date.hasTime = true;
        date.hour = hour->value;
        date.minute = minute->value;
        bool hasSeconds = false;
        if (unitAt(text_, end) == u':' && isAsciiDigit(unitAt(text_, end + 1))) {
            const std::optional<Number> second = numberAt(end + 1, 2);
            if (!second || second->digits != 2 || second->value > 60)
                return std::nullopt;
            end = second->end;
            date.second = second->value;
            hasSeconds = true;
            if (unitAt(text_, end) == u'.' && isAsciiDigit(unitAt(text_, end + 1))) {
                const std::optional<Number> fraction = numberAt(end + 1, 9);
                if (!fraction)
                    return std::nullopt;
                // The first three digits are the milliseconds.
                int milliseconds = fraction->value;
                for (int digits = fraction->digits; digits > 3; --digits)
                    milliseconds /= 10;
                for (int digits = fraction->digits; digits < 3; ++digits)
                    milliseconds *= 10;
                date.millisecond = milliseconds;
                end = fraction->end;
            }
        }
        if (zoneAllowed && (afterT || hasSeconds)) {
            if (const std::optional<std::pair<qsizetype, int>> zone = zoneEnd(end)) {
                if (!endsCleanly(zone->first, 0))
                    return std::nullopt;
                date.utcOffsetMinutes = zone->second;
                return Found{zone->first, date};
            }
        }
        if (const std::optional<std::pair<qsizetype, bool>> meridiem = meridiemEnd(end)) {
            if (hour->value < 1 || hour->value > 12 || !endsCleanly(meridiem->first, 0))
                return std::nullopt;
            date.hour = hour->value % 12 + (meridiem->second ? 12 : 0);
            return Found{meridiem->first, date};
        }
        if (!endsCleanly(end, 0))
            return std::nullopt;
        return Found{end, date};
    }

    // "Z", "+hh", "+hhmm" or "+hh:mm" (or "-") at i, up to 14 hours: its end and its offset from
    // UTC in minutes.
    std::optional<std::pair<qsizetype, int>> zoneEnd(qsizetype i) const
    {
        const char16_t sign = unitAt(text_, i);
        if (sign == u'Z')
            return std::pair(i + 1, 0);
        if (sign != u'+' && sign != u'-')
            return std::nullopt;
        const int direction = sign == u'-' ? -1 : 1;
        const std::optional<Number> hours = numberAt(i + 1, 4);
        if (!hours)
            return std::nullopt;
        if (hours->digits == 4) {
            if (hours->value / 100 > 14 || hours->value % 100 > 59)
                return std::nullopt;
            return std::pair(hours->end, direction * (hours->value / 100 * 60 + hours->value % 100));
        }
        if (hours->digits != 2 || hours->value > 14)
            return std::nullopt;
        if (unitAt(text_, hours->end) != u':')
            return std::pair(hours->end, direction * hours->value * 60);
        const std::optional<Number> minutes = numberAt(hours->end + 1, 2);
        if (!minutes || minutes->digits != 2 || minutes->value > 59)
            return std::nullopt;
        return std::pair(minutes->end, direction * (hours->value * 60 + minutes->value));
    }

    // "AM", "PM", "a.m." or "p.m." in any case at i, after an optional blank (a no-break one
    // too), not followed by a letter: its end, and whether it is "PM".
    std::optional<std::pair<qsizetype, bool>> meridiemEnd(qsizetype i) const
    {
        if (isMeridiemBlank(unitAt(text_, i)))
            ++i;
        const char16_t first = asciiLower(unitAt(text_, i));
        if (first != u'a' && first != u'p')
            return std::nullopt;
        qsizetype end = 0;
        if (asciiLower(unitAt(text_, i + 1)) == u'm')
            end = i + 2;
        else if (unitAt(text_, i + 1) == u'.' && asciiLower(unitAt(text_, i + 2)) == u'm' &&
                 unitAt(text_, i + 3) == u'.')
            end = i + 4;
        else
            return std::nullopt;
        if (end < text_.size() && isAlphanumeric(scalarAt(text_, end)))
            return std::nullopt;
        return std::pair(end, first == u'p');
    }

    // The run of ASCII letters at i, at most maxLetters long and not followed by another letter or
    // digit; nothing otherwise.
    std::optional<QStringView> wordAt(qsizetype i, qsizetype maxLetters) const
    {
        qsizetype end = i;
        while (end < text_.size() && isAsciiLetter(text_[end].unicode())) {
            if (end - i == maxLetters)
                return std::nullopt;
            ++end;
        }
        if (end == i || (end < text_.size() && isAlphanumeric(scalarAt(text_, end))))
            return std::nullopt;
        return text_.sliced(i, end - i);
    }

    // Whether word is name or its first three letters (or "sept" for September), in any case.
    static bool isNameOrAbbreviation(QStringView word, std::u16string_view name, bool isSeptember)
    {
        if (word.size() != qsizetype(name.size()) && word.size() != 3 && !(isSeptember && word.size() == 4))
            return false;
        if (word.size() > qsizetype(name.size()))
            return false;
        for (qsizetype k = 0; k < word.size(); ++k) {
            if (asciiLower(word[k].unicode()) != name[k])
                return false;
        }
        return true;
    }

    // The month named at i (1 to 12) and the end of its name, with an abbreviation's dot.
    std::optional<std::pair<int, qsizetype>> monthAt(qsizetype i) const
    {
        const std::optional<QStringView> word = wordAt(i, 9);
        if (!word)
            return std::nullopt;
        for (int month = 1; month <= 12; ++month) {
            if (isNameOrAbbreviation(*word, kMonthNames[month - 1], month == 9)) {
                qsizetype end = i + word->size();
                if (word->size() < qsizetype(kMonthNames[month - 1].size()) && unitAt(text_, end) == u'.')
                    ++end;
                return std::pair(month, end);
            }
        }
        return std::nullopt;
    }

    // The end of an ordinal suffix ("st", "nd", "rd", "th") at i, or i.
    qsizetype afterOrdinal(qsizetype i) const
    {
        const std::optional<QStringView> word = wordAt(i, 2);
        if (!word || word->size() != 2)
            return i;
        for (const std::u16string_view suffix : {u"st", u"nd", u"rd", u"th"}) {
            if (startsWithIgnoringCase(text_, i, suffix))
                return i + 2;
        }
        return i;
    }

    // A blank, or a comma with or without a blank, at i; returns its end, or i.
    qsizetype afterCommaOrBlank(qsizetype i) const
    {
        if (unitAt(text_, i) == u',')
            return unitAt(text_, i + 1) == u' ' ? i + 2 : i + 1;
        return unitAt(text_, i) == u' ' ? i + 1 : i;
    }

    // The 4-digit year at i closing a date of month and day; the end of the date with its time.
    std::optional<Found> namedDateEnd(qsizetype i, int month, int day) const
    {
        const std::optional<Number> year = numberAt(i, 4);
        if (!year || year->digits != 4 || !isValidDay(month, day, year->value))
            return std::nullopt;
        return withTime(year->end, 0, false, false, dateOf(year->value, 4, month, day));
    }

    // The end of "5 March 2024" or "5th of March, 2024", whose day number is day.
    std::optional<Found> dayFirstNamedDate(const Number& day) const
    {
        qsizetype k = afterOrdinal(day.end);
        if (unitAt(text_, k) != u' ')
            return std::nullopt;
        ++k;
        if (startsWithIgnoringCase(text_, k, u"of "))
            k += 3;
        const auto month = monthAt(k);
        if (!month)
            return std::nullopt;
        k = afterCommaOrBlank(month->second);
        if (k == month->second || unitAt(text_, k - 1) != u' ')
            return std::nullopt;
        return namedDateEnd(k, month->first, day.value);
    }

    // The end of "March 5, 2024", "Tuesday, 5 March 2024" and the like at i.
    std::optional<Found> namedDate(qsizetype i) const
    {
        qsizetype k = i;
        if (const std::optional<QStringView> word = wordAt(i, 9)) {
            for (int day = 0; day < 7; ++day) {
                if (!isNameOrAbbreviation(*word, kWeekdayNames[day], false))
                    continue;
                k = i + word->size();
                if (unitAt(text_, k) == u'.')
                    ++k;
                const qsizetype afterSeparator = afterCommaOrBlank(k);
                if (afterSeparator == k || unitAt(text_, afterSeparator - 1) != u' ')
                    return std::nullopt;
                k = afterSeparator;
                if (isAsciiDigit(unitAt(text_, k))) {
                    const std::optional<Number> dayNumber = numberAt(k, 2);
                    return dayNumber ? dayFirstNamedDate(*dayNumber) : std::nullopt;
                }
                break;
            }
        }
        const auto month = monthAt(k);
        if (!month || unitAt(text_, month->second) != u' ')
            return std::nullopt;
        const std::optional<Number> day = numberAt(month->second + 1, 2);
        if (!day)
            return std::nullopt;
        const qsizetype afterDay = afterOrdinal(day->end);
        const qsizetype yearStart = afterCommaOrBlank(afterDay);
        if (yearStart == afterDay || unitAt(text_, yearStart - 1) != u' ')
            return std::nullopt;
        return namedDateEnd(yearStart, month->first, day->value);
    }

    QStringView text_;
};

} // namespace

std::vector<DateDetection> detectDates(QStringView text)
{
    std::vector<DateDetection> found;
    forEachDate(text, [&](const DateDetection& date) {
        found.push_back(date);
        return true;
    });
    return found;
}

void forEachDate(QStringView text, const std::function<bool(const DateDetection&)>& visit)
{
    DateScanner(text).scan(visit);
}

} // namespace quillery::detectors
