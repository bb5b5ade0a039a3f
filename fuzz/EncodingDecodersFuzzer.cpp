// The strict Base64 and percent decoders of the Encoder and Decoder action on arbitrary text, and
// the round trips through their encoders: no input crashes them, what is encoded decodes back to
// the same text, and a text that cannot be encoded (a lone surrogate) is refused by both encoders.
// Base64 cut into pieces for threads (pieces of a few units here) gives what the whole text gives.

#include "FuzzSupport.h"

#include "base/Base64.h"
#include "base/ParallelWork.h"
#include "base/Utf8.h"
#include "text/PercentEncoding.h"

#include <QThreadPool>

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    setParallelPieceThreshold(4);
    return 0;
}

namespace {

QThreadPool& pool()
{
    static QThreadPool threads;
    return threads;
}

void checkDecoders(const QString& text)
{
    const std::optional<QByteArray> inPieces = decodeBase64Strictly(QStringView(text), &pool());
    if (inPieces != decodeBase64Strictly(QStringView(text)))
        fuzz::fail("Base64 decoded in pieces differs from decoded whole", text);
    if (const std::optional<QByteArray> bytes = inPieces) {
        if (bytes->size() != text.size() / 4 * 3 - text.count(u'='))
            fuzz::fail("Base64 decoding gives a wrong number of bytes", text);
        if (const std::optional<QString> decoded = decodeUtf8Strictly(*bytes, ByteOrderMark::keep)) {
            const std::optional<QString> encoded = base64OfUtf8(*decoded, OutputLimit::none()).text;
            if (!encoded || decodeBase64Strictly(QStringView(*encoded)) != bytes)
                fuzz::fail("decoded Base64 does not encode back to the same bytes", text);
        }
    }
    if (const std::optional<QString> decoded = percentDecoded(text)) {
        const std::optional<QString> encoded = percentEncoded(*decoded, OutputLimit::none()).text;
        if (!encoded || percentDecoded(*encoded) != decoded)
            fuzz::fail("percent-decoded text does not encode and decode back to itself", text);
    }
}

void checkRoundTrips(const QString& text)
{
    const std::optional<qsizetype> length = utf8Length(text);
    const std::optional<QString> percent = percentEncoded(text, OutputLimit::none()).text;
    const std::optional<QString> base64 = base64OfUtf8(text, OutputLimit::none()).text;
    if (base64OfUtf8(text, OutputLimit::none(), &pool()).text != base64)
        fuzz::fail("Base64 encoded in pieces differs from encoded whole", text);
    if (!length) {
        if (percent || base64)
            fuzz::fail("a text with a lone surrogate is encoded", text);
        return;
    }
    if (!base64 || *base64 != QString::fromLatin1(encodeUtf8Strictly(text)->toBase64()))
        fuzz::fail("Base64 of a text is not the Base64 of its UTF-8 bytes", text);
    const std::optional<QByteArray> bytes = decodeBase64Strictly(QStringView(*base64));
    if (!bytes || bytes->size() != *length || decodeUtf8Strictly(*bytes, ByteOrderMark::keep) != text)
        fuzz::fail("Base64 of a text does not decode back to it", text);
    if (!percent || percentDecoded(*percent) != text)
        fuzz::fail("percent encoding of a text does not decode back to it", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes as Latin-1 text (the Base64 and escape alphabets, and bytes beyond them) and as
    // raw UTF-16 units, lone surrogates included.
    const QString latin1 = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString units = fuzz::utf16Units(data, size);
    for (const QString& text : {latin1, units}) {
        checkDecoders(text);
        checkRoundTrips(text);
    }
    return 0;
}
