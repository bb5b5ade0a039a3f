/*
 * Classifies YAML 1.1 plain scalars and builds their values. Each kind has one form check:
 * integerSyntax, isFloatSyntax with isNaNWord, timestampSyntax, or a word list. resolvePlainScalar
 * only asks whether text matches one of these checks; constructScalar runs the same check again to
 * compute the value, so the two agree on each kind's form, with construction adding range checks
 * for dates and times. Integers accumulate in 64 unsigned bits and fall back to a double rounded
 * once. formatDouble writes doubles in a form that isFloatSyntax accepts again.
 */
#include "formats/yaml/YAMLScalars.h"

#include "base/HexDigit.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quillery::yaml {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words) {
        if (text == word)
            return true;
    }
    return false;
}

bool isNullWord(std::string_view text) { return isOneOf(text, {"", "~", "null", "Null", "NULL"}); }

// Only these three casings of each word count, so "tRUE" or "y" resolves as text.
std::optional<bool> boolWord(std::string_view text)
{
    if (isOneOf(text, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"}))
        return true;
    if (isOneOf(text, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"}))
        return false;
    return std::nullopt;
}

std::string_view withoutSign(std::string_view text, bool* negative)
{
    *negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        *negative = text[0] == '-';
        text.remove_prefix(1);
    }
    return text;
}

// The digits after a base prefix: at least one digit of the base, "_" anywhere among them.
bool isDigitRun(std::string_view digits, int base)
{
    // Counting digits apart from underscores makes a run of underscores alone fail, so "0x__" is
    // no integer.
    bool anyDigit = false;
    for (char c : digits) {
        if (c == '_')
            continue;
        const int digit = hexDigitValue(c);
        if (digit < 0 || digit >= base)
            return false;
        anyDigit = true;
    }
    return anyDigit;
}

// digits views the caller's text, so an IntegerSyntax must not outlive it.
struct IntegerSyntax {
    bool negative = false;
    int base = 10;
    std::string_view digits; // may hold "_"
};

std::optional<IntegerSyntax> integerSyntax(std::string_view text)
{
    IntegerSyntax syntax;
    text = withoutSign(text, &syntax.negative);
    if (text.empty())
        return std::nullopt;
    // Only a leading 0 with more after it takes this branch: "0" alone is decimal zero, "012" is
    // octal 10, and "08" fails as octal and so is no integer.
    if (text.size() > 1 && text[0] == '0') {
        // The prefixes are lower case only; "0X1" falls to the octal branch and fails there.
        if (text[1] == 'b' || text[1] == 'x') {
            syntax.base = text[1] == 'b' ? 2 : 16;
            syntax.digits = text.substr(2);
        } else {
            syntax.base = 8;
            syntax.digits = text.substr(1);
            // "0_" is a zero, like "0".
            for (char c : syntax.digits) {
                if (c != '_' && (c < '0' || c > '7'))
                    return std::nullopt;
            }
            return syntax;
        }
    } else {
        // A decimal run must start with a digit, so "_1" fails while "1_" and "1__0" read as 1 and
        // 10.
        if (!isDigit(text[0]))
            return std::nullopt;
        syntax.digits = text;
    }
    if (!isDigitRun(syntax.digits, syntax.base))
        return std::nullopt;
    return syntax;
}

// The double nearest to an integer beyond 64 bits, rounded once: decimal digits as the reader of
// doubles reads them, the digits of a base that is a power of two by their leading 64 bits, the
// last of them set when any bit below is (which decides a tie the way the exact value does).
double wideIntegerValue(const IntegerSyntax& syntax)
{
    // from_chars rounds correctly, and since the run has no fraction only overflow can occur; a
    // run past the double range becomes infinity, and the caller applies the sign.
    if (syntax.base == 10) {
        std::string digits;
        digits.reserve(syntax.digits.size());
        for (char c : syntax.digits) {
            if (c != '_')
                digits += c;
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return ec == std::errc::result_out_of_range ? std::numeric_limits<double>::infinity() : value;
    }
    const int bitsPerDigit = syntax.base == 2 ? 1 : syntax.base == 8 ? 3 : 4;
    std::uint64_t leading = 0; // the leading bits, at most 64 of them
    int leadingBits = 0;
    int droppedBits = 0;
    bool droppedAny = false;
    for (char c : syntax.digits) {
        if (c == '_')
            continue;
        const auto digit = std::uint64_t(hexDigitValue(c));
        for (int bit = bitsPerDigit - 1; bit >= 0; --bit) {
            const std::uint64_t value = (digit >> bit) & 1;
            // Leading zero bits are skipped, so leading collects the top 64 significant bits.
            if (leadingBits == 0 && value == 0)
                continue;
            if (leadingBits < 64) {
                leading = leading << 1 | value;
                ++leadingBits;
            } else {
                ++droppedBits;
                droppedAny = droppedAny || value != 0;
            }
        }
    }
    // Folding any dropped 1 bit into bit 0 keeps leading on the same side of every rounding
    // midpoint as the exact value, since a double keeps at most 53 of its 64 bits; double(leading)
    // then rounds once and correctly, and ldexp scales by an exact power of two, giving infinity
    // past the double range.
    if (droppedAny)
        leading |= 1;
    return std::ldexp(double(leading), droppedBits);
}

Node integerValue(const IntegerSyntax& syntax)
{
    // Accumulated as unsigned; past 64 bits the value is read again as a double.
    std::uint64_t magnitude = 0;
    for (char c : syntax.digits) {
        if (c == '_')
            continue;
        const int digit = hexDigitValue(c);
        // Overflow is tested before multiplying: magnitude * base + digit exceeds 2^64 - 1 exactly
        // when magnitude > (2^64 - 1 - digit) / base. From 1844674407370955161 in decimal, digit 5
        // gives 18446744073709551615, but digit 6 lowers the bound to 1844674407370955160, so the
        // whole run is read again as a double.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / syntax.base) {
            const double wide = wideIntegerValue(syntax);
            return syntax.negative ? -wide : wide;
        }
        magnitude = magnitude * syntax.base + digit;
    }
    constexpr std::uint64_t kMaxPositive = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (!syntax.negative && magnitude <= kMaxPositive)
        return std::int64_t(magnitude);
    // A negative magnitude may reach 2^63, which is INT64_MIN and is returned as such, because
    // 2^63 has no positive int64_t to negate.
    if (syntax.negative && magnitude <= kMaxPositive + 1)
        return magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return syntax.negative ? -double(magnitude) : double(magnitude);
}

// "_" between digits of the mantissa; the exponent, if any, is "e" or "E", a sign and digits.
bool isFloatSyntax(std::string_view text)
{
    bool negative = false;
    text = withoutSign(text, &negative);
    // Infinity words are matched after the sign is stripped, so "+.inf" and "-.inf" pass; NaN
    // words are checked apart and take no sign.
    if (text == ".inf" || text == ".Inf" || text == ".INF")
        return true;
    // The mantissa needs a "." and the exponent a sign, so "1.0e5" and "1e+5" fail while "1.",
    // ".5", "1_000.5" and "1.e+5" pass; with no digit before the ".", one must follow it, so "."
    // alone fails.
    std::size_t i = 0;
    if (i < text.size() && isDigit(text[i])) {
        while (i < text.size() && (isDigit(text[i]) || text[i] == '_'))
            ++i;
        if (i == text.size() || text[i] != '.')
            return false;
        ++i;
    } else {
        if (i == text.size() || text[i] != '.')
            return false;
        ++i;
        if (i == text.size() || !isDigit(text[i]))
            return false;
    }
    while (i < text.size() && (isDigit(text[i]) || text[i] == '_'))
        ++i;
    if (i == text.size())
        return true;
    if (text[i] != 'e' && text[i] != 'E')
        return false;
    ++i;
    if (i == text.size() || (text[i] != '+' && text[i] != '-'))
        return false;
    ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

bool isNaNWord(std::string_view text) { return text == ".nan" || text == ".NaN" || text == ".NAN"; }

std::optional<double> floatValue(std::string_view text)
{
    if (isNaNWord(text))
        return std::numeric_limits<double>::quiet_NaN();
    bool negative = false;
    const std::string_view unsigned_ = withoutSign(text, &negative);
    // This test looks only at length and second character, so it relies on the text having passed
    // isFloatSyntax or isNaNWord, as constructScalar ensures.
    if (unsigned_.size() == 4 && unsigned_[0] == '.' && (unsigned_[1] == 'i' || unsigned_[1] == 'I'))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    std::string digits;
    digits.reserve(unsigned_.size());
    // Underscores are removed and the sign is handled apart because from_chars reads neither "_"
    // nor a leading "+"; "+1_000.5" becomes "1000.5".
    for (char c : unsigned_) {
        if (c != '_')
            digits += c;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size())
        return std::nullopt;
    // Out of range: from_chars leaves the value alone; read it as the overflow or underflow it is.
    if (ec == std::errc::result_out_of_range) {
        const std::size_t e = digits.find_first_of("eE");
        // isFloatSyntax guarantees a sign after the "e", so digits[e + 1] exists: "1.0e+400"
        // becomes infinity, "1.0e-400" becomes 0.0, and an overlong mantissa with no exponent
        // becomes infinity.
        value = (e != std::string::npos && digits[e + 1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Reads 1 to maxCount digits at text[*i]; advances *i.
std::optional<int> readNumber(std::string_view text, std::size_t* i, std::size_t minCount, std::size_t maxCount)
{
    int value = 0;
    std::size_t count = 0;
    // Reading stops at maxCount digits or at the first non-digit and leaves the rest to the
    // caller: with a maximum of 4, "12345" reads 1234 and the '5' then fails the caller's next
    // check. Callers ask for at most four digits, so value stays within int.
    while (*i < text.size() && count < maxCount && isDigit(text[*i])) {
        value = value * 10 + (text[*i] - '0');
        ++*i;
        ++count;
    }
    if (count < minCount)
        return std::nullopt;
    return value;
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// fraction views the scanned text; offsetSeconds is positive east of UTC, so "-5" stores -18000.
struct TimestampSyntax {
    int year = 0, month = 0, day = 0;
    bool hasTime = false;
    int hour = 0, minute = 0, second = 0;
    std::string_view fraction;
    int offsetSeconds = 0;
};

std::optional<TimestampSyntax> timestampSyntax(std::string_view text)
{
    TimestampSyntax t;
    std::size_t i = 0;
    const auto expect = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    auto year = readNumber(text, &i, 4, 4);
    if (!year || !expect('-'))
        return std::nullopt;
    const std::size_t monthStart = i;
    auto month = readNumber(text, &i, 1, 2);
    if (!month || !expect('-'))
        return std::nullopt;
    const std::size_t dayStart = i;
    auto day = readNumber(text, &i, 1, 2);
    if (!day)
        return std::nullopt;
    t.year = *year;
    t.month = *month;
    t.day = *day;
    if (i == text.size()) {
        // A date alone takes two digits each for month and day.
        if (dayStart - monthStart != 3 || i - dayStart != 2)
            return std::nullopt;
        return t;
    }
    if (text[i] == 'T' || text[i] == 't') {
        ++i;
    } else if (isBlankOrTab(text[i])) {
        while (i < text.size() && isBlankOrTab(text[i]))
            ++i;
    } else {
        return std::nullopt;
    }
    auto hour = readNumber(text, &i, 1, 2);
    if (!hour || !expect(':'))
        return std::nullopt;
    auto minute = readNumber(text, &i, 2, 2);
    if (!minute || !expect(':'))
        return std::nullopt;
    auto second = readNumber(text, &i, 2, 2);
    if (!second)
        return std::nullopt;
    t.hasTime = true;
    t.hour = *hour;
    t.minute = *minute;
    t.second = *second;
    if (expect('.')) {
        const std::size_t fractionStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        t.fraction = text.substr(fractionStart, i - fractionStart);
    }
    while (i < text.size() && isBlankOrTab(text[i]))
        ++i;
    // Blanks are allowed only before a zone: reaching the end after skipping them means the text
    // ended in a blank, which is rejected.
    if (i == text.size())
        return text.back() == ' ' || text.back() == '\t' ? std::nullopt : std::optional(t);
    // Only an upper-case "Z" names UTC, and nothing may follow it.
    if (expect('Z'))
        return i == text.size() ? std::optional(t) : std::nullopt;
    if (text[i] != '+' && text[i] != '-')
        return std::nullopt;
    const int sign = text[i] == '-' ? -1 : 1;
    ++i;
    auto offsetHours = readNumber(text, &i, 1, 2);
    if (!offsetHours)
        return std::nullopt;
    int offsetMinutes = 0;
    // Offset hours take one or two digits, and minutes, if any, follow a colon: "-05:30" gives
    // -19800 seconds, while "+0530" reads hours 05 and fails at the leftover "30".
    if (expect(':')) {
        auto minutes = readNumber(text, &i, 2, 2);
        if (!minutes)
            return std::nullopt;
        offsetMinutes = *minutes;
    }
    if (i != text.size())
        return std::nullopt;
    t.offsetSeconds = sign * (*offsetHours * 3600 + offsetMinutes * 60);
    return t;
}

std::optional<Timestamp> timestampValue(const TimestampSyntax& t)
{
    // QDate rejects days that do not exist, so "2001-02-30" resolves as a timestamp but constructs
    // nothing.
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid())
        return std::nullopt;
    if (!t.hasTime)
        return Timestamp{QDateTime(date, QTime(0, 0), QTimeZone::utc())};
    int milliseconds = 0;
    // The first three fraction digits give milliseconds, padded with zeros, the rest dropped: ".1"
    // gives 100, ".1234" gives 123.
    for (std::size_t i = 0; i < 3; ++i)
        milliseconds = milliseconds * 10 + (i < t.fraction.size() ? t.fraction[i] - '0' : 0);
    const QTime time(t.hour, t.minute, t.second, milliseconds);
    if (!time.isValid())
        return std::nullopt;
    // The wall time is read as UTC and moved back by its offset: "2001-12-14t21:59:43.10-05:00"
    // has offset -18000, so 18000 seconds are added, giving 2001-12-15 02:59:43.100 UTC.
    return Timestamp{QDateTime(date, time, QTimeZone::utc()).addSecs(-t.offsetSeconds)};
}

} // namespace

ScalarKind resolvePlainScalar(std::string_view text)
{
    if (text.empty())
        return ScalarKind::null;
    switch (text[0]) {
    case '~':
    case 'n':
    case 'N':
        if (isNullWord(text))
            return ScalarKind::null;
        // A failed null word falls through to the bool test, since "no", "No" and "NO" also start
        // with 'n' or 'N'.
        [[fallthrough]];
    case 'y':
    case 'Y':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case 'o':
    case 'O':
        return boolWord(text) ? ScalarKind::boolean : ScalarKind::text;
    case '<':
        return text == "<<" ? ScalarKind::merge : ScalarKind::text;
    case '-':
    case '+':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        if (integerSyntax(text))
            return ScalarKind::integer;
        if (isFloatSyntax(text) || isNaNWord(text))
            return ScalarKind::floatingPoint;
        if (timestampSyntax(text))
            return ScalarKind::timestamp;
        return ScalarKind::text;
    default:
        return ScalarKind::text;
    }
}

std::optional<Node> constructScalar(ScalarKind kind, std::string_view text)
{
    switch (kind) {
    case ScalarKind::null:
        // Under an explicit tag the text must still be a word of the kind, so a null tag on "foo"
        // constructs nothing.
        return isNullWord(text) ? std::optional(Node()) : std::nullopt;
    case ScalarKind::boolean:
        if (const auto b = boolWord(text))
            return Node(*b);
        return std::nullopt;
    case ScalarKind::integer:
        if (const auto syntax = integerSyntax(text))
            return integerValue(*syntax);
        return std::nullopt;
    case ScalarKind::floatingPoint:
        if (isFloatSyntax(text) || isNaNWord(text)) {
            if (const auto d = floatValue(text))
                return Node(*d);
            return std::nullopt;
        }
        // Integer forms are taken too: "3" gives 3.0, and an integer past the int64 range keeps
        // the double that integerValue made.
        if (const auto syntax = integerSyntax(text)) {
            const Node integer = integerValue(*syntax);
            if (const auto* i = std::get_if<std::int64_t>(&integer.storage()))
                return Node(double(*i));
            return integer;
        }
        return std::nullopt;
    case ScalarKind::timestamp:
        if (const auto syntax = timestampSyntax(text)) {
            if (auto timestamp = timestampValue(*syntax))
                return Node(std::move(*timestamp));
        }
        return std::nullopt;
    case ScalarKind::text:
        return Node(std::string(text));
    // The merge key has no value of its own and leaves the switch to return nothing.
    case ScalarKind::merge:
        break;
    }
    return std::nullopt;
}

std::string formatDouble(double value)
{
    if (std::isnan(value))
        return ".nan";
    if (std::isinf(value))
        return value < 0 ? "-.inf" : ".inf";
    char buffer[40];
    // to_chars without a format gives the shortest text that reads back exactly, fixed or
    // scientific, with the exponent signed and at least two digits, as in "1e+20".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    const std::size_t exponent = text.find('e');
    const std::size_t mantissaEnd = exponent == std::string::npos ? text.size() : exponent;
    // A "." goes before any exponent so the text stays a float under YAML 1.1: "1e+20" becomes
    // "1.0e+20" and "100" becomes "100.0".
    if (text.find('.') == std::string::npos)
        text.insert(mantissaEnd, ".0");
    return text;
}

} // namespace quillery::yaml
