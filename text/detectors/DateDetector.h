#pragma once

#include "text/detectors/Detection.h"

#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace quillery::detectors {

// A date as its text writes it. The hour counts from 0 to 23 ("2:30 PM" is 14:30).
struct DateValue {
    int year = 0;       // as written: 0 to 99 when yearDigits is 2, the century left to the reader
    int yearDigits = 4; // 2 or 4
    int month = 1;      // 1 to 12
    int day = 1;        // 1 to the month's length
    bool hasTime = false;
    int hour = 0;
    int minute = 0;
    int second = 0;      // up to 60 (a leap second)
    int millisecond = 0; // the first three digits of a fraction of a second
    std::optional<int> utcOffsetMinutes; // when the text gives a zone ("Z" is 0)

    friend bool operator==(const DateValue&, const DateValue&) = default;
};

struct DateDetection {
    Detection range; // of kind date
    DateValue value;
};

// The dates of a text, in text order, without overlap, each of kind date:
//   - numeric dates joined by "/", "-" or "." (the same separator both times): day and month in
//     either order before a 2- or 4-digit year ("24/12/23", "12/24/2023", "5.3.24"), a 4-digit
//     year first ("2024-03-05", "2024/3/5"), and month/day/month/year ("1/2/1/24");
//   - English month names, full or abbreviated, with a 4-digit year ("March 5, 2024",
//     "Mar. 5th 2024", "5 March 2024"), optionally after a weekday ("Tuesday, March 5, 2024");
//   - any of these followed by a blank, a comma and a blank, or " at " (or by "T" after a
//     year-first date) and a time: "HH:mm" or "HH:mm:ss" with an optional fraction of a second,
//     then "AM" or "PM" (after an optional blank, plain or no-break), or after a year-first date
//     with "-" a zone ("Z", "+01:00", "-0500") when the time holds seconds or follows "T"
//     ("3/15/24, 2:30 PM", "March 15, 2024 at 2:30 PM", "2024-03-05T14:30:00Z").
// Months run from 1 to 12 and days to the month's length (29 February only in leap years when the
// year says so; a 2-digit year divisible by 4 counts as leap). Where day and month may come in
// either order, month first wins when it makes a date ("1/2/24" is 2 January, "24/12/23" is 24
// December); month/day/month/year takes its first month. A date never starts or ends inside
// a run of letters or digits, nor inside a longer chain of numbers joined by its separator
// ("1.2.3.2024"). Relative words ("tomorrow") are no dates. The range is exactly the date's text,
// time included. Linear in the length of the text.
[[nodiscard]] std::vector<DateDetection> detectDates(QStringView text);

// The same dates handed to visit one at a time, holding none of them: a text may hold tens of
// millions. visit returns false to stop early.
void forEachDate(QStringView text, const std::function<bool(const DateDetection&)>& visit);

} // namespace quillery::detectors
