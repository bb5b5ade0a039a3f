#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery {

enum class ByteOrderMark {
    keep, // part of the text: a round trip must give back the same bytes
    skip, // a file marker, not text
};

// The text of UTF-8 bytes; nothing for malformed sequences, overlong forms, surrogates and code
// points past U+10FFFF, which a lenient decoder would replace silently.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark);

} // namespace quillery
