#include "actions/encoding/TextActionEncodeDecode.h"

#include "base/Base64.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/Lines.h"
#include "text/PercentEncoding.h"

namespace quillery {

namespace {

// The conversion of one piece (the whole text or a line); nothing when the result would pass the
// limit. With a pool, Base64 of a large piece is worked on its threads.
std::optional<QString> converted(QStringView piece, const TextActionEncodeDecodeOptions& options, OutputLimit limit,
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

    LimitedText<QString> encoded = options.encodingType == EncodeDecodeType::base64 ? base64OfUtf8(piece, limit, pool)
                                                                                     : percentEncoded(piece, limit);
    if (encoded.passedLimit)
        return std::nullopt;
    return encoded.text ? std::move(*encoded.text) : QString();
}

} // namespace

TextActionEncodeDecode::TextActionEncodeDecode() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionEncodeDecode::transform(const QString& text, const RunContext& context)
{
    const TextActionEncodeDecodeOptions current = options();
    if (!current.separatedLines) {
        std::optional<QString> result = converted(text, current, context.outputLimit(), &threadPool(context));
        return result ? std::move(*result) : context.reachedLimit(StepLimit::output, text);
    }

    LineJoiner joiner(text.size(), LineJoiner::Separation::onlyAfterText);
    bool overLimit = false;
    forEachLine(text, [&](QStringView line) {
        if (overLimit)
            return;
        const std::optional<QString> result = converted(line, current, context.outputLimit());
        // The joined text is at least as long as what is appended to it.
        overLimit = !result || !context.outputLimit().fits(joiner.size() + 1 + result->size());
        if (!overLimit)
            joiner.append(*result);
    });
    return overLimit ? context.reachedLimit(StepLimit::output, text) : joiner.take();
}

} // namespace quillery
