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

std::optional<QByteArray> decodeBase64Strictly(QStringView text)
{
    // toLatin1() would mangle anything beyond ASCII into valid-looking Base64.
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    return decodeBase64Strictly(QByteArrayView(text.toLatin1()));
}

} // namespace quillery
