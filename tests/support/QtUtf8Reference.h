#pragma once

// Qt's own UTF-8 converters, which the strict UTF-8 code (base/Utf8.h) must agree with: the
// reference of its tests and of its fuzz target. Header only, so that the fuzz build, which has no
// test libraries, can use it too.

#include "base/Utf8.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace quillery::test {

inline std::optional<QString> referenceDecoding(QByteArrayView bytes, ByteOrderMark byteOrderMark)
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

inline QByteArray referenceEncoding(QStringView text, LoneSurrogate standIn)
{
    if (standIn == LoneSurrogate::questionMark)
        return text.toUtf8();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

} // namespace quillery::test
