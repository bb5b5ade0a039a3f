#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace quillery {

// The bytes of standard Base64 text (RFC 4648 alphabet, "=" padding, a length that is a multiple of
// four) and nothing else: no blanks, no line breaks, no missing padding, no URL alphabet. Nothing
// for any other text.
[[nodiscard]] std::optional<QByteArray> decodeBase64Strictly(QByteArrayView text);
// The same for a text; a character outside ASCII makes it invalid.
[[nodiscard]] std::optional<QByteArray> decodeBase64Strictly(QStringView text);

} // namespace quillery
