#pragma once

#include "base/LoadableModule.h"
#include "text/detectors/Detection.h"

#include <QStringView>

#include <unicode/locid.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillery::detectors {

// What detectPhoneNumbers found, or why it could not look: the phone-number library is loaded
// from its module the first time numbers are looked for, and a module that cannot be loaded is an
// error, never an empty finding.
struct PhoneNumberDetections {
    std::vector<Detection> numbers;
    std::optional<ModuleError> error; // when set, numbers is empty
};

// The phone numbers of a text, in text order, without overlap, each of kind phoneNumber: what the
// phone-number library's matcher accepts as a valid number at its "valid" leniency, looking at one
// line (up to a "\n") at a time. Numbers without a country code are read as numbers of the
// locale's region (phoneNumberRegion). Linear in the length of the text.
[[nodiscard]] PhoneNumberDetections detectPhoneNumbers(QStringView text, const icu::Locale& locale);

// The same numbers handed to visit one at a time, holding none of them, until visit returns false;
// the error when the module cannot be loaded (nothing is visited then).
[[nodiscard]] std::optional<ModuleError> forEachPhoneNumber(QStringView text, const icu::Locale& locale,
                                                            const std::function<bool(const Detection&)>& visit);

// The region ("DE") whose numbers need no country code: the locale's country, else the country
// its language most likely means ("de" → "DE"), else "US"; a country the phone-number library
// does not know (or every country, when the library cannot be loaded) counts as none.
[[nodiscard]] std::string phoneNumberRegion(const icu::Locale& locale);

} // namespace quillery::detectors
