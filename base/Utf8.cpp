#include "base/Utf8.h"

#include "base/LargeBuffers.h"

#include <QStringDecoder>

namespace quillery {

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark)
{
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (byteOrderMark == ByteOrderMark::keep)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    // One pass straight into the result, sized for the longest outcome (a unit per byte).
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    adviseHugePages(text.data(), std::size_t(text.size()) * sizeof(QChar));
    const QChar* const end = decoder.appendToBuffer(text.data(), bytes);
    if (decoder.hasError())
        return std::nullopt;
    text.truncate(end - text.constData());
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

} // namespace quillery
