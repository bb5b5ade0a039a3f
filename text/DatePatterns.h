#pragma once

#include <QString>
#include <QStringView>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/utypes.h>

#include <memory>
#include <optional>

namespace quillery {

class Environment;

// The time zone of the environment (GMT when ICU does not know its id).
[[nodiscard]] std::unique_ptr<icu::TimeZone> environmentTimeZone(const Environment& environment);
// The environment's clock as an ICU instant (milliseconds since 1970, UTC).
[[nodiscard]] UDate environmentNow(const Environment& environment);

// The locale's short date and short time style as a pattern ("M/d/yy, h:mm\u202Fa" in en_US);
// empty when ICU has no pattern for it.
[[nodiscard]] QString shortDateTimePattern(const icu::Locale& locale);

// Whether reading a date takes c, in a pattern or a text, as a plain blank: the no-break spaces
// U+00A0 and U+202F, which ICU's patterns hold where people type a blank ("h:mm\u202Fa").
[[nodiscard]] inline bool readsAsBlank(QChar c) { return c == u'\u00A0' || c == u'\u202F'; }

// One date pattern in ICU's pattern syntax ("yyyy-MM-dd HH:mm"), set up for a locale and a time
// zone: writes instants and reads dates, strictly (no lenient fields, no skipped blanks, and the
// whole text must be read) but for the no-break spaces of readsAsBlank. An empty pattern writes ""
// and reads nothing. Two-digit years read within the 80 years before and the 20 after the given
// instant.
//
// A DatePattern keeps ICU's formatter and its calendar, which change as they work: make one per
// run and use it on one thread.
class DatePattern {
public:
    ~DatePattern();
    DatePattern(const DatePattern&) = delete;
    DatePattern& operator=(const DatePattern&) = delete;

    // Nothing when ICU rejects the pattern (it has a letter ICU does not know).
    [[nodiscard]] static std::unique_ptr<DatePattern> make(const QString& pattern, const icu::Locale& locale,
                                                           const icu::TimeZone& zone, UDate now);
    // The locale's short date and short time style.
    [[nodiscard]] static std::unique_ptr<DatePattern> shortDateTime(const icu::Locale& locale, const icu::TimeZone& zone);
    // ISO 8601 date and time with seconds and a zone: "2024-03-05T14:30:00Z", "...T14:30:00+01:00".
    [[nodiscard]] static std::unique_ptr<DatePattern> iso8601();

    // The instant the whole text names; nothing when the pattern does not read all of it.
    [[nodiscard]] std::optional<UDate> read(QStringView text) const;
    // The instant's text; nothing when ICU cannot write it (an instant outside its calendar, or a
    // pattern letter it only rejects when writing).
    [[nodiscard]] std::optional<QString> write(UDate instant) const;

private:
    class Impl;
    explicit DatePattern(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace quillery
