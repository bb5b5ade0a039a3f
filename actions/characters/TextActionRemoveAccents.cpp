#include "actions/characters/TextActionRemoveAccents.h"

#include "engine/NewBadge.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quillery {

namespace {

const NewBadge& newBadge()
{
    static const NewBadge badge(TextActionRemoveAccents::kNewFlagKey, true);
    return badge;
}

bool isDroppedMark(UChar32 c)
{
    return u_charType(c) == U_NON_SPACING_MARK && u_hasBinaryProperty(c, UCHAR_DIACRITIC)
           && u_getCombiningClass(c) != 9;
}

bool hasDroppedMark(const icu::UnicodeString& decomposed)
{
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        if (isDroppedMark(decomposed.char32At(i)))
            return true;
    }
    return false;
}

UChar32 codePointAt(QStringView text, qsizetype i, qsizetype* width)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *width = 2;
        return UChar32(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
    }
    *width = 1;
    return unit;
}

} // namespace

QString removeDiacritics(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;

    // The text is cut where composition starts afresh (before a character that never combines
    // with what precedes it), so each segment can be decomposed and recomposed on its own and the
    // segments without a mark to drop are copied unchanged.
    const auto startsSegment = [&](UChar32 c) { return c < 0x300 || nfc->hasBoundaryBefore(c); };

    QString result;
    qsizetype copied = 0;
    const qsizetype size = text.size();
    icu::UnicodeString decomposed;
    for (qsizetype start = 0; start < size;) {
        qsizetype width = 1;
        const UChar32 first = codePointAt(text, start, &width);
        qsizetype end = start + width;
        while (end < size) {
            const UChar32 c = codePointAt(text, end, &width);
            if (startsSegment(c))
                break;
            end += width;
        }
        if (end - start == 1 && first < 0xC0) {
            start = end; // nothing below U+00C0 decomposes
            continue;
        }
        const icu::UnicodeString segment(false, reinterpret_cast<const UChar*>(text.utf16() + start), int32_t(end - start));
        status = U_ZERO_ERROR;
        nfd->normalize(segment, decomposed, status);
        if (U_FAILURE(status) || !hasDroppedMark(decomposed)) {
            start = end;
            continue;
        }
        icu::UnicodeString kept;
        for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
            const UChar32 c = decomposed.char32At(i);
            if (!isDroppedMark(c))
                kept.append(c);
        }
        icu::UnicodeString composed;
        nfc->normalize(kept, composed, status);
        if (U_FAILURE(status)) {
            start = end;
            continue;
        }
        if (result.isEmpty())
            result.reserve(size);
        result += QStringView(text).sliced(copied, start - copied);
        result.append(reinterpret_cast<const QChar*>(composed.getBuffer()), composed.length());
        copied = end;
        start = end;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

const QString TextActionRemoveAccents::kNewFlagKey = QStringLiteral("isTextActionRemoveAccentsNew");

TextActionRemoveAccents::TextActionRemoveAccents()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

bool TextActionRemoveAccents::isTextActionRemoveAccentsNew() { return newBadge().isSet(); }

QString TextActionRemoveAccents::transform(const QString& text, const RunContext&)
{
    newBadge().clearAfterRun(*this);
    return removeDiacritics(text);
}

} // namespace quillery
