#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

enum class EncodeDecodeType : int { base64 = 0, url = 1 };
inline constexpr int kEncodeDecodeTypeCount = 2;

enum class EncodeORDecode : int { encode = 0, decode = 1 };
inline constexpr int kEncodeORDecodeCount = 2;

struct TextActionEncodeDecodeOptions {
    EncodeDecodeType encodingType = EncodeDecodeType::base64;
    EncodeORDecode encodeORDecode = EncodeORDecode::encode;
    bool separatedLines = false; // convert each line by itself

    friend bool operator==(const TextActionEncodeDecodeOptions&, const TextActionEncodeDecodeOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"EncodingType", &TextActionEncodeDecodeOptions::encodingType, kEncodeDecodeTypeCount},
        OptionField{u"EncodeORDecode", &TextActionEncodeDecodeOptions::encodeORDecode, kEncodeORDecodeCount},
        OptionField{u"SeparatedLines", &TextActionEncodeDecodeOptions::separatedLines},
    };
};

// Encodes the UTF-8 bytes of the text as Base64 or percent-encoded URL text, or decodes them back,
// as a whole or line by line. Decoding is strict: text that is not exactly what the encoder writes
// (missing padding, a blank, a stray "%", bytes that are not UTF-8) gives kNotValidEncodingText,
// for the whole text or for the bad line. A text with a lone surrogate cannot be encoded: "".
class TextActionEncodeDecode : public TextActionWithOptions<TextActionEncodeDecodeOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::encodeDecode;

    TextActionEncodeDecode();

    QString transform(const QString& text, const RunContext& context) override;
};

// The output for text that cannot be decoded.
inline constexpr QStringView kNotValidEncodingText = u" -- Not Valid -- ";

} // namespace quillery
