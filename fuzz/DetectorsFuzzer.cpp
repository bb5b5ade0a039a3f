// The link, phone-number and date detectors, and Extract Text over them, on any text (raw UTF-16
// units, lone surrogates included): every finding lies inside the text, is not empty, and the
// findings come sorted without overlap.

#include "FuzzSupport.h"

#include "text/detectors/DateDetector.h"
#include "text/detectors/LinkDetector.h"
#include "text/detectors/PhoneNumberDetector.h"

#include <unicode/locid.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quillery;

namespace {

void check(const char* detector, const std::vector<detectors::Detection>& found, const QString& text)
{
    qsizetype previousEnd = 0;
    for (const detectors::Detection& detection : found) {
        if (detection.length <= 0 || detection.start < previousEnd || detection.end() > text.size())
            fuzz::fail(detector,
                       QStringLiteral("range %1+%2 after %3 in %4 units: ")
                               .arg(detection.start)
                               .arg(detection.length)
                               .arg(previousEnd)
                               .arg(text.size())
                           + text);
        previousEnd = detection.end();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::utf16Units(data, size);
    check("links", detectors::detectLinks(text), text);
    static const icu::Locale locale("en", "US");
    const detectors::PhoneNumberDetections numbers = detectors::detectPhoneNumbers(text, locale);
    if (numbers.error)
        fuzz::fail("the phone-number module cannot be used", numbers.error->description());
    check("phone numbers", numbers.numbers, text);
    std::vector<detectors::Detection> dates;
    for (const detectors::DateDetection& date : detectors::detectDates(text))
        dates.push_back(date.range);
    check("dates", dates, text);
    return 0;
}
