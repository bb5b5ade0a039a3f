// The preparation of a result text for its QR code, on arbitrary UTF-16 (lone surrogates
// included). What it gives is whole characters from the start of the text without its QR-code
// markers, at most "..." after them, never more than the byte limit, and always fits a QR code at
// the lowest correction level.

#include "FuzzSupport.h"

#include "base/Utf8.h"
#include "media/QRCode.h"
#include "media/QRCodeText.h"
#include "text/Graphemes.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::utf16Units(data, size);
    const std::optional<QByteArray> bytes = prepareQRCodeText(input);
    if (!bytes)
        return 0;
    if (bytes->size() > kQRCodeTextByteLimit)
        fuzz::fail("the prepared text is over the byte limit", input);
    const std::optional<QString> text = decodeUtf8Strictly(*bytes, ByteOrderMark::keep);
    if (!text)
        fuzz::fail("the prepared bytes are not UTF-8", input);
    // An empty input is a null text, which no non-null text "starts": it must simply give nothing.
    if (input.isEmpty()) {
        if (!bytes->isEmpty())
            fuzz::fail("an empty text gave bytes", input);
        return 0;
    }

    QString stripped = input;
    stripped.remove(QStringLiteral("[<_QR-Code_>]"), Qt::CaseInsensitive);
    QString kept = *text;
    if (!stripped.startsWith(kept)) {
        // Only a cut leaves a "..." (or the start of one) that the text does not hold.
        while (kept.endsWith(u'.') && !stripped.startsWith(kept))
            kept.chop(1);
        if (!stripped.startsWith(kept) || text->size() - kept.size() > 3)
            fuzz::fail("the prepared text is not the start of the input", input);
    }
    if (kept.size() < stripped.size() && graphemePrefixLength(stripped, graphemeCount(kept)) != kept.size())
        fuzz::fail("the cut splits a character", input);
    if (stripped.size() <= kQRCodeTextCharacterLimit && utf8Length(stripped).value_or(0) <= kQRCodeTextByteLimit
        && utf8Length(stripped) && *text != stripped)
        fuzz::fail("a short text was changed", input);

    const QRCode code(*bytes, QRCode::InputCorrection::low, {.size = std::nullopt, .scale = 1});
    if (code.makeImage().hasError())
        fuzz::fail("the prepared text does not fit a QR code", input);
    return 0;
}
