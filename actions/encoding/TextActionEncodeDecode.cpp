#include "actions/encoding/TextActionEncodeDecode.h"

#include "base/Base64.h"
#include "base/Utf8.h"
#include "engine/RunThreads.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"
#include "text/PercentEncoding.h"

namespace quillery {

namespace {

// The conversion of one piece (the whole text or a line); nothing when the result would pass the
// output limit. With a pool, Base64 of a large piece is worked on its threads.
std::optional<QString> converted(QStringView piece, const TextActionEncodeDecodeOptions& options,
                                 QThreadPool* pool = nullptr)
{
    if (options.encodeORDecode == EncodeORDecode::decode) {
        std::optional<QString> decoded;
        if (options.encodingType == EncodeDecodeType::base64) {
            if (const std::optional<QByteArray> bytes = decodeBase64Strictly(piece, pool))
                decoded = pool ? decodeUtf8Strictly(*bytes, ByteOrderMark::keep, *pool)
                               : decodeUtf8Strictly(*bytes, ByteOrderMark::keep);
        } else {
            decoded = percentDecoded(piece);
        }
        return decoded ? std::move(*decoded) : kNotValidEncodingText.toString();
    }

    bool overLimit = false;
    std::optional<QString> encoded = options.encodingType == EncodeDecodeType::base64
                                         ? base64OfUtf8(piece, pool, kOutputLimit, &overLimit)
                                         : percentEncoded(piece, &overLimit);
    if (overLimit)
        return std::nullopt;
    return encoded ? std::move(*encoded) : QString();
}

} // namespace

TextActionEncodeDecode::TextActionEncodeDecode() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionEncodeDecode::transform(const QString& text, const RunContext& context)
{
    const TextActionEncodeDecodeOptions current = options();
    if (!current.separatedLines) {
        std::optional<QString> result = converted(text, current, &threadPool(context));
        return result ? std::move(*result) : unchangedOverOutputLimit(text, "Encoder and Decoder");
    }

    LineJoiner joiner(text.size(), LineJoiner::Separation::onlyAfterText);
    bool overLimit = false;
    forEachLine(text, [&](QStringView line) {
        if (overLimit)
            return;
        const std::optional<QString> result = converted(line, current);
        // The joined text is at least as long as what is appended to it.
        overLimit = !result || !fitsOutputLimit(joiner.size() + 1 + result->size());
        if (!overLimit)
            joiner.append(*result);
    });
    return overLimit ? unchangedOverOutputLimit(text, "Encoder and Decoder") : joiner.take();
}

} // namespace quillery
