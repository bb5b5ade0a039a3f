/*
 * Gives the Unicode normalization form C of a text as its key, or an unchanged copy whenever ICU
 * cannot be used or fails.
 */
#include "text/CanonicalKey.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <climits>

namespace quillery {

namespace {

const icu::Normalizer2* nfcNormalizer()
{
    // The ICU lookup runs once, on first use. A failed lookup is stored as null, and then every
    // key is the text itself.
    static const icu::Normalizer2* const normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? nfc : nullptr;
    }();
    return normalizer;
}

} // namespace

QString canonicalKey(QStringView text)
{
    const icu::Normalizer2* nfc = nfcNormalizer();
    if (nfc == nullptr || text.size() > INT32_MAX)
        return text.toString();
    const icu::UnicodeString source(false, text.utf16(), int32_t(text.size())); // read-only alias
    UErrorCode status = U_ZERO_ERROR;
    // This is how many leading units are surely already in form C.
    const int32_t normalizedPrefix = nfc->spanQuickCheckYes(source, status);
    if (U_FAILURE(status) || normalizedPrefix == source.length())
        return text.toString();
    icu::UnicodeString key(source, 0, normalizedPrefix);
    // Only the remainder is normalized, and ICU also recomposes across its junction with the kept
    // prefix.
    nfc->normalizeSecondAndAppend(key, source.tempSubString(normalizedPrefix), status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(key.getBuffer()), key.length());
}

} // namespace quillery
