#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace quillery {

// The bytes of standard Base64 text with "=" padding and nothing else: no blanks, no line breaks,
// no missing padding, no URL alphabet. Nothing for any other text.
std::optional<QByteArray> decodeBase64Strictly(QByteArrayView text);

} // namespace quillery
