#pragma once

#include "text/detectors/Detection.h"

#include <QStringView>

#include <unicode/locid.h>

#include <string>
#include <vector>

namespace quillery::detectors {

// The phone numbers of a text, in text order, without overlap, each of kind phoneNumber: what the
// phone-number library's matcher accepts as a valid number at its "valid" leniency, looking at one
// line (up to a "\n") at a time. Numbers without a country code are read as numbers of the
// locale's region (phoneNumberRegion). Linear in the length of the text.
[[nodiscard]] std::vector<Detection> detectPhoneNumbers(QStringView text, const icu::Locale& locale);

// The region ("DE") whose numbers need no country code: the locale's country, else the country
// its language most likely means ("de" → "DE"), else "US"; a country the phone-number library
// does not know counts as none.
[[nodiscard]] std::string phoneNumberRegion(const icu::Locale& locale);

} // namespace quillery::detectors
