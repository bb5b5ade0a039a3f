#include "text/CaseMapping.h"

#include <unicode/ustring.h>

namespace quillery {

namespace {

using IcuCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

QString mapped(const QString& text, IcuCaseMapping mapping)
{
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = mapping(reinterpret_cast<UChar*>(result.data()), length, source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(needed);
        status = U_ZERO_ERROR;
        needed = mapping(reinterpret_cast<UChar*>(result.data()), needed, source, length, "", &status);
    }
    if (U_FAILURE(status))
        return text;
    result.resize(needed);
    return result;
}

// Whether the mapping leaves the text as it is, judged on plain ASCII alone: the common case
// returns the input (shared, not copied) without calling ICU.
bool asciiWithout(const QString& text, char16_t first, char16_t last)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80 || (unit >= first && unit <= last))
            return false;
    }
    return true;
}

} // namespace

QString lowerCased(const QString& text)
{
    if (asciiWithout(text, u'A', u'Z'))
        return text;
    return mapped(text, u_strToLower);
}

QString upperCased(const QString& text)
{
    if (asciiWithout(text, u'a', u'z'))
        return text;
    return mapped(text, u_strToUpper);
}

} // namespace quillery
