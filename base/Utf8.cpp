#include "base/Utf8.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quillery {

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark)
{
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (byteOrderMark == ByteOrderMark::keep)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeUtf8Strictly(QStringView text)
{
    if (!text.isValidUtf16())
        return std::nullopt;
    return text.toUtf8();
}

std::optional<qsizetype> utf8Length(QStringView text)
{
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (!QChar::isSurrogate(unit)) {
            length += 3;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            length += 4;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return length;
}

std::size_t appendedUtf8Size(QStringView text)
{
    // U+FFFD, which replaces a lone surrogate, takes three bytes.
    return std::size_t(utf8Length(text).value_or(text.size() * 3));
}

void appendUtf8(std::string& bytes, QStringView text)
{
    // Stateless: a high surrogate at the end is replaced too rather than kept for more text.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t start = bytes.size();
    // The exact size where there is one, so a large text takes no more memory than it needs.
    bytes.resize(start + appendedUtf8Size(text));
    char* const end = encoder.appendToBuffer(bytes.data() + start, text);
    bytes.resize(std::size_t(end - bytes.data()));
}

} // namespace quillery
