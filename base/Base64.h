#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace quillery {

// The bytes of standard Base64 text (RFC 4648 alphabet, "=" padding, a length that is a multiple of
// four); nothing for any other text, blanks and line breaks included.
std::optional<QByteArray> decodeBase64Strictly(QStringView text);

} // namespace quillery
