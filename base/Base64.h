#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

class QThreadPool;

namespace quillery {

// The bytes of standard Base64 text (RFC 4648 alphabet, "=" padding, a length that is a multiple of
// four) and nothing else: no blanks, no line breaks, no missing padding, no "=" before the last two
// characters, no URL alphabet. Nothing for any other text.
[[nodiscard]] std::optional<QByteArray> decodeBase64Strictly(QByteArrayView text);
// The same for a text; a character outside ASCII makes it invalid. With a pool, a large text is
// decoded in pieces on its threads.
[[nodiscard]] std::optional<QByteArray> decodeBase64Strictly(QStringView text, QThreadPool* pool = nullptr);

// The length of the Base64 text of byteCount bytes.
[[nodiscard]] constexpr qsizetype base64Length(qsizetype byteCount) { return (byteCount + 2) / 3 * 4; }

// Standard Base64 of the text's UTF-8 bytes, with "=" padding and no line breaks, written straight
// from the UTF-16 units into a result of its final size. utf8Length is utf8Length(text), which
// also tells whether the text can be encoded at all (a lone surrogate has no UTF-8 form). With a
// pool, a large text is encoded in pieces on its threads.
[[nodiscard]] QString base64OfUtf8(QStringView text, qsizetype utf8Length, QThreadPool* pool = nullptr);

} // namespace quillery
