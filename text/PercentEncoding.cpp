#include "text/PercentEncoding.h"

#include "base/HexDigit.h"
#include "base/Limits.h"
#include "base/Utf8.h"
#include "text/CharacterSets.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillery {

namespace {

// Whether an ASCII character stays as it is.
constexpr auto kAsciiKept = [] {
    std::array<bool, 128> kept{};
    for (char c = '0'; c <= '9'; ++c)
        kept[std::size_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        kept[std::size_t(c)] = kept[std::size_t(c - 'a' + 'A')] = true;
    for (const char c : std::string_view("-._~/?"))
        kept[std::size_t(c)] = true;
    return kept;
}();

bool isKept(char32_t c) { return c < 0x80 ? kAsciiKept[c] : isAlphanumeric(c); }

} // namespace

LimitedText<QString> percentEncoded(QStringView text, OutputLimit limit)
{
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    QString result;
    result.reserve(std::min(text.size() + text.size() / 4, limit.units()));
    qsizetype copied = 0;
    bool failed = false;
    bool passedLimit = false;
    forEachScalar(text, [&](char32_t c, qsizetype start, qsizetype end) {
        if (failed || isKept(c))
            return;
        if (QChar::isSurrogate(c)) {
            failed = true;
            return;
        }
        std::string bytes; // at most four: no allocation
        appendUtf8(bytes, c);
        const auto count = qsizetype(bytes.size());
        // The rest of the text grows or stays, so a result already past the limit here would be.
        if (!limit.fits(result.size() + (start - copied) + 3 * count + (text.size() - end))) {
            failed = passedLimit = true;
            return;
        }
        result += text.sliced(copied, start - copied);
        for (qsizetype i = 0; i < count; ++i) {
            const auto byte = std::uint8_t(bytes[i]);
            const char16_t escape[3] = {u'%', kHex[byte >> 4], kHex[byte & 15]};
            result.append(reinterpret_cast<const QChar*>(escape), 3);
        }
        copied = end;
    });
    if (failed)
        return {std::nullopt, passedLimit};
    result += text.sliced(copied);
    return {std::move(result)};
}

std::optional<QString> percentDecoded(QStringView text)
{
    // Characters outside escapes are whole code points, whose UTF-8 never continues a sequence an
    // escape began; so each run of escapes is decoded on its own, which is the same as decoding
    // the bytes of the whole text.
    const qsizetype size = text.size();
    QString result;
    result.reserve(size);
    QByteArray bytes;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (unit != u'%') {
            ++i;
            continue;
        }
        result += text.sliced(copied, i - copied);
        bytes.clear();
        while (i < size && text[i] == u'%') {
            const int high = i + 2 < size ? hexDigitValue(text[i + 1].unicode()) : -1;
            const int low = high >= 0 ? hexDigitValue(text[i + 2].unicode()) : -1;
            if (low < 0)
                return std::nullopt;
            bytes += char(high << 4 | low);
            i += 3;
        }
        std::optional<QString> decoded = decodeUtf8Strictly(bytes, ByteOrderMark::keep);
        if (!decoded)
            return std::nullopt;
        result += *decoded;
        copied = i;
    }
    if (copied == 0)
        return text.toString();
    result += text.sliced(copied);
    return result;
}

} // namespace quillery
