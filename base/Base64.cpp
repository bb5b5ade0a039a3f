#include "base/Base64.h"

#include "base/Utf8.h"

#include <array>
#include <cstdint>

namespace quillery {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each alphabet character; -1 for every other byte.
constexpr auto kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[std::uint8_t(kAlphabet[i])] = std::int8_t(i);
    return values;
}();

// Decodes units (bytes or UTF-16 units) of Base64 text; a unit beyond 0xFF is invalid.
template <typename Unit>
std::optional<QByteArray> decodeUnits(const Unit* text, qsizetype size)
{
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    qsizetype padding = 0;
    if (text[size - 1] == Unit('='))
        padding = text[size - 2] == Unit('=') ? 2 : 1;
    const auto value = [&](qsizetype i) -> int {
        const auto unit = std::uint32_t(text[i]);
        return unit < 256 ? kValues[unit] : -1;
    };

    QByteArray bytes(size / 4 * 3 - padding, Qt::Uninitialized);
    char* out = bytes.data();
    const qsizetype fullGroups = size / 4 - (padding ? 1 : 0);
    for (qsizetype group = 0; group < fullGroups; ++group) {
        const qsizetype i = group * 4;
        const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        *out++ = char(bits >> 16);
        *out++ = char(bits >> 8);
        *out++ = char(bits);
    }
    if (padding) {
        const qsizetype i = size - 4;
        const int a = value(i), b = value(i + 1), c = padding == 1 ? value(i + 2) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
        *out++ = char(bits >> 16);
        if (padding == 1)
            *out++ = char(bits >> 8);
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> decodeBase64Strictly(QByteArrayView text)
{
    return decodeUnits(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::optional<QByteArray> decodeBase64Strictly(QStringView text)
{
    return decodeUnits(text.utf16(), text.size());
}

QString base64OfUtf8(QStringView text, qsizetype utf8Length)
{
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    QString result(base64Length(utf8Length), Qt::Uninitialized);
    // Takes UTF-8 bytes and writes four characters for every three.
    struct Encoder {
        char16_t* out;
        std::uint32_t pending = 0; // up to three bytes, the first in the highest bits
        int pendingCount = 0;

        Encoder& operator+=(char byte)
        {
            pending = pending << 8 | std::uint8_t(byte);
            if (++pendingCount == 3) {
                *out++ = char16_t(kAlphabet[(pending >> 18) & 63]);
                *out++ = char16_t(kAlphabet[(pending >> 12) & 63]);
                *out++ = char16_t(kAlphabet[(pending >> 6) & 63]);
                *out++ = char16_t(kAlphabet[pending & 63]);
                pending = 0;
                pendingCount = 0;
            }
            return *this;
        }
    } encoder{reinterpret_cast<char16_t*>(result.data())};
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size)
            c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
        appendUtf8(encoder, c);
    }
    char16_t* out = encoder.out;
    const std::uint32_t pending = encoder.pending;
    const int pendingCount = encoder.pendingCount;
    if (pendingCount > 0) {
        const std::uint32_t bits = pending << (8 * (3 - pendingCount));
        *out++ = char16_t(kAlphabet[(bits >> 18) & 63]);
        *out++ = char16_t(kAlphabet[(bits >> 12) & 63]);
        *out++ = pendingCount == 2 ? char16_t(kAlphabet[(bits >> 6) & 63]) : u'=';
        *out++ = u'=';
    }
    return result;
}

} // namespace quillery
