#include "base/Utf8.h"

#include <QStringDecoder>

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

} // namespace quillery
