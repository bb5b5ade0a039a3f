#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillery {

enum class ByteOrderMark {
    keep, // part of the text: a round trip must give back the same bytes
    skip, // a file marker, not text
};

// The text of UTF-8 bytes; nothing for malformed sequences, overlong forms, surrogates and code
// points past U+10FFFF, which a lenient decoder would replace silently.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark);

// The UTF-8 bytes of a text; nothing when it holds a lone surrogate, which has no UTF-8 form and a
// lenient encoder would replace silently.
std::optional<QByteArray> encodeUtf8Strictly(QStringView text);

// The number of UTF-8 bytes of a text; nothing when it holds a lone surrogate.
[[nodiscard]] std::optional<qsizetype> utf8Length(QStringView text);

} // namespace quillery
