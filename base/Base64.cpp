#include "base/Base64.h"

namespace quillery {

std::optional<QByteArray> decodeBase64Strictly(QByteArrayView text)
{
    // Qt accepts a missing "=" padding even when asked to abort on errors.
    if (text.size() % 4 != 0)
        return std::nullopt;
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace quillery
