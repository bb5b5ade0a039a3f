/*
 * Builds strict ICU date formatters for the app's date patterns, then reads and writes instants
 * with them. DatePattern::make creates its formatter through strictFormat. When the pattern holds
 * a no-break space, make also builds a second reader with plain blanks, and read applies the same
 * blank substitution to its input so pattern and text match. An empty pattern is flagged instead
 * of given a formatter. environmentTimeZone and environmentNow supply the zone and the instant
 * that make takes; that instant fixes the two-digit year window.
 */
#include "text/DatePatterns.h"

#include "base/Environment.h"
#include "text/UserRegex.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>

namespace quillery {

namespace {

// ICU's calendars cover about ±5.8 million years; instants further out are refused before ICU
// sees them.
constexpr double kCalendarRangeMillis = 1.8e17;

// ICU's strict reading matches a no-break space only to itself: reading goes through the pattern
// and the text with plain blanks in their place.
QString withPlainBlanks(QStringView text)
{
    // Each unit is checked alone: both no-break spaces are single UTF-16 units, so no surrogate
    // pair can hold one.
    QString plain = text.toString();
    for (QChar& c : plain) {
        if (readsAsBlank(c))
            c = u' ';
    }
    return plain;
}

// Decides whether a second reader or a rewritten text is needed at all; text without no-break
// spaces is read as it stands.
bool holdsNoBreakSpace(QStringView text) { return std::any_of(text.begin(), text.end(), readsAsBlank); }

// A strict formatter of pattern; nothing when ICU rejects the pattern.
std::unique_ptr<icu::SimpleDateFormat> strictFormat(const QString& pattern, const icu::Locale& locale,
                                                    const icu::TimeZone& zone, UDate now)
{
    UErrorCode status = U_ZERO_ERROR;
    // status carries ICU's verdict on the pattern's syntax; a failure leaves no usable formatter.
    auto format = std::make_unique<icu::SimpleDateFormat>(icuView(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    format->setTimeZone(zone);
    // Non-lenient: ICU refuses out-of-range fields such as month 13 instead of rolling them into
    // the next year.
    format->setLenient(false);
    // The window of two-digit years: from 80 years before now.
    icu::GregorianCalendar calendar(zone, locale, status);
    calendar.setTime(now, status);
    // Example: with now in 2024 the window starts in 1944, so "43" reads as 2043 and "45" as 1945.
    // A failure in any calendar call carries through status, and the whole formatter is refused.
    calendar.add(UCAL_YEAR, -80, status);
    const UDate start = calendar.getTime(status);
    if (U_SUCCESS(status))
        format->set2DigitYearStart(start, status);
    if (U_FAILURE(status))
        return nullptr;
    // ICU takes any pattern and refuses unknown letters ("jj") only when writing: try once.
    icu::UnicodeString probe;
    // The written text is thrown away; only the status matters.
    format->format(now, probe, nullptr, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

} // namespace

std::unique_ptr<icu::TimeZone> environmentTimeZone(const Environment& environment)
{
    // An empty id falls back to UTC.
    const QString id = environment.timeZoneId.isEmpty() ? QStringLiteral("UTC") : environment.timeZoneId;
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icuView(id)));
}

UDate environmentNow(const Environment& environment)
{
    // A clock set on the environment wins over the system clock, so a run can be given a fixed
    // now.
    const QDateTime now = environment.now ? environment.now() : QDateTime::currentDateTimeUtc();
    return UDate(now.toMSecsSinceEpoch());
}

QString shortDateTimePattern(const icu::Locale& locale)
{
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort, locale));
    // createDateTimeInstance returns the abstract DateFormat; only a SimpleDateFormat exposes its
    // pattern, so any other kind yields an empty string.
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
    if (!simple)
        return QString();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return fromIcu(pattern);
}

class DatePattern::Impl {
public:
    std::unique_ptr<icu::DateFormat> format;
    // The pattern with plain blanks for its no-break spaces, when it holds any; format otherwise.
    std::unique_ptr<icu::DateFormat> reader;
    // Set only for an empty pattern, in which case format and reader both stay null.
    bool empty = false;

    // Reading prefers the blank-substituted formatter, because read also turns the text's no-break
    // spaces into plain blanks.
    const icu::DateFormat& reading() const { return reader ? *reader : *format; }
};

DatePattern::DatePattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DatePattern::~DatePattern() = default;

std::unique_ptr<DatePattern> DatePattern::make(const QString& pattern, const icu::Locale& locale,
                                               const icu::TimeZone& zone, UDate now)
{
    auto impl = std::make_unique<Impl>();
    // No formatter is made here; read and write test empty before they touch format.
    if (pattern.isEmpty()) {
        impl->empty = true;
        return std::unique_ptr<DatePattern>(new DatePattern(std::move(impl)));
    }
    impl->format = strictFormat(pattern, locale, zone, now);
    if (!impl->format)
        return nullptr;
    if (holdsNoBreakSpace(pattern)) {
        // Both formatters must build; if the plain-blank one fails, the whole pattern is refused.
        impl->reader = strictFormat(withPlainBlanks(pattern), locale, zone, now);
        if (!impl->reader)
            return nullptr;
    }
    return std::unique_ptr<DatePattern>(new DatePattern(std::move(impl)));
}

std::unique_ptr<DatePattern> DatePattern::shortDateTime(const icu::Locale& locale, const icu::TimeZone& zone)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort, locale));
    if (!format)
        return nullptr;
    // ICU's default leniency is kept here, unlike in make and iso8601.
    format->setTimeZone(zone);
    auto impl = std::make_unique<Impl>();
    impl->format = std::move(format);
    return std::unique_ptr<DatePattern>(new DatePattern(std::move(impl)));
}

std::unique_ptr<DatePattern> DatePattern::iso8601()
{
    UErrorCode status = U_ZERO_ERROR;
    // en_US_POSIX keeps the digits and the pattern fixed whatever the user's locale; XXXXX writes
    // Z for a zero offset and ±hh:mm otherwise.
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd'T'HH:mm:ssXXXXX"),
                                                          icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return nullptr;
    // Writing happens in UTC, so write always ends in Z; reading takes the offset from the text.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    format->setLenient(false);
    auto impl = std::make_unique<Impl>();
    impl->format = std::move(format);
    return std::unique_ptr<DatePattern>(new DatePattern(std::move(impl)));
}

std::optional<UDate> DatePattern::read(QStringView text) const
{
    // Past INT32_MAX units, ICU cannot index the text.
    if (impl_->empty || text.isEmpty() || text.size() > INT32_MAX)
        return std::nullopt;
    // plain stays null when nothing needs replacing, and the original text is read instead.
    const QString plain = holdsNoBreakSpace(text) ? withPlainBlanks(text) : QString();
    const icu::UnicodeString view = icuView(plain.isNull() ? text : QStringView(plain));
    icu::ParsePosition position(0);
    const UDate instant = impl_->reading().parse(view, position);
    // An error index means the parse failed; an index short of the end means text was left over,
    // which strict reading also refuses.
    if (position.getErrorIndex() >= 0 || position.getIndex() != view.length())
        return std::nullopt;
    return instant;
}

std::optional<QString> DatePattern::write(UDate instant) const
{
    if (impl_->empty)
        return QString();
    // Non-finite or out-of-calendar instants are refused here, before ICU sees them.
    if (!std::isfinite(instant) || std::fabs(instant) > kCalendarRangeMillis)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // Writing always uses format and never reader, so the output keeps the pattern's no-break
    // spaces.
    impl_->format->format(instant, text, nullptr, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromIcu(text);
}

} // namespace quillery
