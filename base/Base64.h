#pragma once

#include "base/Limits.h"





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
// from the UTF-16 units into a result of its final size. Nothing when the text holds a lone
// surrogate, which has no UTF-8 form, or, with passedLimit, when the result would be longer than
// the limit (nothing is written). With a pool, a large text is measured and encoded in pieces on
// its threads.
LimitedText<QString> base64OfUtf8(QStringView text, OutputLimit limit, QThreadPool* pool = nullptr);

} // namespace quillery
