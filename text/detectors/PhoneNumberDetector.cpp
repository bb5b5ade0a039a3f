/*
 * Finds phone numbers through a table loaded once from a separate module, and resolves the region
 * that numbers without a country code belong to. detectPhoneNumbers only collects what
 * forEachPhoneNumber visits. forEachPhoneNumber and phoneNumberRegion share one lazily loaded
 * module entry, so whichever runs first loads it and every later call reuses the table or the
 * error.
 */
#include "text/detectors/PhoneNumberDetector.h"

#include "text/detectors/PhoneNumberModule.h"

namespace quillery::detectors {

namespace {

const ModuleEntry<PhoneNumberModuleTable>& phoneNumberModule()
{
    // The function-local static loads the entry on the first call, and every later call reuses
    // that entry, whether it holds a table or a load error.
    static const ModuleEntry<PhoneNumberModuleTable> entry =
        loadModuleEntry<PhoneNumberModuleTable>(QString::fromLatin1(kPhoneNumberModuleFileName));
    return entry;
}

bool isKnownRegion(const PhoneNumberModuleTable* table, const char* country)
{
    // A null table counts as knowing no country, so when the module failed to load every locale
    // falls through to "US".
    return table && table->isKnownRegion(country);
}

} // namespace

std::string phoneNumberRegion(const icu::Locale& locale)
{
    const PhoneNumberModuleTable* table = phoneNumberModule().table;
    if (isKnownRegion(table, locale.getCountry()))
        return locale.getCountry();
    icu::Locale likely(locale);
    UErrorCode status = U_ZERO_ERROR;
    // Fills in a missing country from the language, so "de" gets "DE". On failure the status skips
    // straight to the "US" fallback.
    likely.addLikelySubtags(status);
    if (U_SUCCESS(status) && isKnownRegion(table, likely.getCountry()))
        return likely.getCountry();
    return "US";
}

PhoneNumberDetections detectPhoneNumbers(QStringView text, const icu::Locale& locale)
{
    PhoneNumberDetections found;
    // The visitor always returns true, so every number is collected. On a module error nothing is
    // visited and numbers stays empty.
    found.error = forEachPhoneNumber(text, locale, [&](const Detection& number) {
        found.numbers.push_back(number);
        return true;
    });
    return found;
}

std::optional<ModuleError> forEachPhoneNumber(QStringView text, const icu::Locale& locale,
                                              const std::function<bool(const Detection&)>& visit)
{
    const ModuleEntry<PhoneNumberModuleTable>& module = phoneNumberModule();
    if (!module.table)
        return module.error;
    module.table->scan(text, phoneNumberRegion(locale), visit);
    return std::nullopt;
}

} // namespace quillery::detectors
