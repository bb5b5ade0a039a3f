#include "base/Base64.h"

#include "base/ParallelWork.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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

// Decodes the groups [first, last) of units (bytes or UTF-16 units) of Base64 text without padding
// into out; false when one holds a unit outside the alphabet (a unit beyond 0xFF is).
template <typename Unit>
bool decodeGroups(const Unit* text, qsizetype first, qsizetype last, char* out)
{
    const auto value = [&](qsizetype i) -> int {
        const auto unit = std::uint32_t(text[i]);
        return unit < 256 ? kValues[unit] : -1;
    };
    out += first * 3;
    for (qsizetype group = first; group < last; ++group) {
        const qsizetype i = group * 4;
        const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        if ((a | b | c | d) < 0)
            return false;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        *out++ = char(bits >> 16);
        *out++ = char(bits >> 8);
        *out++ = char(bits);
    }
    return true;
}

// Decodes units of Base64 text; a unit beyond 0xFF is invalid. With a pool, the groups without
// padding are decoded in pieces on its threads.
template <typename Unit>
std::optional<QByteArray> decodeUnits(const Unit* text, qsizetype size, QThreadPool* pool = nullptr)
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
    char* const out = bytes.data();
    const qsizetype fullGroups = size / 4 - (padding ? 1 : 0);
    const qsizetype count = pool ? parallelPieceCount(*pool, size) : 1;
    if (count < 2) {
        if (!decodeGroups(text, 0, fullGroups, out))
            return std::nullopt;
    } else {
        std::atomic<bool> valid = true;
        runInParallel(*pool, count, [&](qsizetype i) {
            if (!decodeGroups(text, fullGroups * i / count, fullGroups * (i + 1) / count, out))
                valid.store(false, std::memory_order_relaxed);
        });
        if (!valid.load(std::memory_order_relaxed))
            return std::nullopt;
    }
    if (padding) {
        const qsizetype i = size - 4;
        const int a = value(i), b = value(i + 1), c = padding == 1 ? value(i + 2) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
        char* last = out + fullGroups * 3;
        *last++ = char(bits >> 16);
        if (padding == 1)
            *last = char(bits >> 8);
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> decodeBase64Strictly(QByteArrayView text)
{
    return decodeUnits(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::optional<QByteArray> decodeBase64Strictly(QStringView text, QThreadPool* pool)
{
    return decodeUnits(text.utf16(), text.size(), pool);
}

namespace {

// Takes UTF-8 bytes and writes four characters for every three.
struct Base64Encoder {
    char16_t* out;
    std::uint32_t pending = 0; // up to two bytes, the first in the highest bits
    int pendingCount = 0;

    Base64Encoder& operator+=(char byte)
    {
        pending = pending << 8 | std::uint8_t(byte);
        if (++pendingCount == 3)
            writeGroup();
        return *this;
    }

    void writeGroup()
    {
        *out++ = char16_t(kAlphabet[(pending >> 18) & 63]);
        *out++ = char16_t(kAlphabet[(pending >> 12) & 63]);
        *out++ = char16_t(kAlphabet[(pending >> 6) & 63]);
        *out++ = char16_t(kAlphabet[pending & 63]);
        pending = 0;
        pendingCount = 0;
    }

    // Encodes the UTF-8 bytes of units; a group left unfinished stays pending.
    void encode(const char16_t* units, qsizetype size)
    {
        qsizetype i = 0;
        while (i < size) {
            // Three ASCII units are one group of three bytes: no per-byte steps.
            if (pendingCount == 0) {
                while (i + 3 <= size && (units[i] | units[i + 1] | units[i + 2]) < 0x80) {
                    pending = std::uint32_t(units[i]) << 16 | std::uint32_t(units[i + 1]) << 8 | units[i + 2];
                    writeGroup();
                    i += 3;
                }
                if (i == size)
                    break;
            }
            char32_t c = units[i++];
            if (QChar::isHighSurrogate(c) && i < size)
                c = QChar::surrogateToUcs4(char16_t(c), units[i++]);
            appendUtf8(*this, c);
        }
    }

    // Writes the last, unfinished group with its padding.
    void finish()
    {
        if (pendingCount == 0)
            return;
        const std::uint32_t bits = pending << (8 * (3 - pendingCount));
        *out++ = char16_t(kAlphabet[(bits >> 18) & 63]);
        *out++ = char16_t(kAlphabet[(bits >> 12) & 63]);
        *out++ = pendingCount == 2 ? char16_t(kAlphabet[(bits >> 6) & 63]) : u'=';
        *out++ = u'=';
    }
};

// Where text is cut into `count` pieces of about equal size, never inside a surrogate pair.
std::vector<qsizetype> cutsInto(QStringView text, qsizetype count)
{
    std::vector<qsizetype> cuts{0};
    for (qsizetype i = 1; i < count; ++i) {
        qsizetype cut = text.size() / count * i;
        if (QChar::isHighSurrogate(text[cut - 1].unicode()) && QChar::isLowSurrogate(text[cut].unicode()))
            ++cut;
        cuts.push_back(std::max(cut, cuts.back()));
    }
    cuts.push_back(text.size());
    return cuts;
}

// The last `count` (at most two) UTF-8 bytes of text, which ends with a whole character, in order.
std::uint32_t lastUtf8Bytes(QStringView text, int count)
{
    std::string bytes;
    const qsizetype from = std::max<qsizetype>(0, text.size() - 4); // two characters at most
    qsizetype start = from;
    if (start > 0 && QChar::isLowSurrogate(text[start].unicode()) && QChar::isHighSurrogate(text[start - 1].unicode()))
        --start;
    appendUtf8(bytes, text.sliced(start));
    std::uint32_t pending = 0;
    for (std::size_t i = bytes.size() - std::size_t(count); i < bytes.size(); ++i)
        pending = pending << 8 | std::uint8_t(bytes[i]);
    return pending;
}

} // namespace

QString base64OfUtf8(QStringView text, qsizetype utf8Length, QThreadPool* pool)
{
    QString result(base64Length(utf8Length), Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(result.data());
    const qsizetype count = pool ? parallelPieceCount(*pool, text.size()) : 1;
    if (count < 2) {
        Base64Encoder encoder{out};
        encoder.encode(text.utf16(), text.size());
        encoder.finish();
        return result;
    }
    // Each piece starts writing at the group its first byte falls in, taking over the bytes of that
    // group that the piece before leaves unwritten.
    const std::vector<qsizetype> cuts = cutsInto(text, count);
    std::vector<qsizetype> bytesBefore(cuts.size(), 0);
    runInParallel(*pool, count, [&](qsizetype i) {
        bytesBefore[i + 1] = quillery::utf8Length(text.sliced(cuts[i], cuts[i + 1] - cuts[i])).value_or(0);
    });
    for (std::size_t i = 1; i < bytesBefore.size(); ++i)
        bytesBefore[i] += bytesBefore[i - 1];
    runInParallel(*pool, count, [&](qsizetype i) {
        const int carried = int(bytesBefore[i] % 3);
        Base64Encoder encoder{out + bytesBefore[i] / 3 * 4,
                              carried ? lastUtf8Bytes(text.first(cuts[i]), carried) : 0, carried};
        encoder.encode(text.utf16() + cuts[i], cuts[i + 1] - cuts[i]);
        if (i + 1 == count)
            encoder.finish();
    });
    return result;
}

} // namespace quillery
