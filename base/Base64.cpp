#include "base/Base64.h"

#include "base/LargeBuffers.h"
#include "base/ParallelWork.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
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

// For each of the four places in a group, every byte's 6-bit value shifted to that place; a byte
// outside the alphabet gives a bit above the group's 24 instead.
constexpr std::uint32_t kInvalidBit = std::uint32_t(1) << 24;
constexpr auto kPlacedValues = [] {
    std::array<std::array<std::uint32_t, 256>, 4> placed{};
    for (int place = 0; place < 4; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            const int value = kValues[std::size_t(byte)];
            placed[std::size_t(place)][std::size_t(byte)] =
                value < 0 ? kInvalidBit : std::uint32_t(value) << (18 - 6 * place);
        }
    }
    return placed;
}();

// Decodes the groups [first, last) of units (bytes or UTF-16 units) of Base64 text without padding
// into out; false when one holds a unit outside the alphabet (a unit beyond 0xFF is).
template <typename Unit>
bool decodeGroups(const Unit* text, qsizetype first, qsizetype last, char* out)
{
    out += first * 3;
    for (qsizetype group = first; group < last; ++group) {
        const Unit* const units = text + group * 4;
        const auto a = std::uint32_t(units[0]), b = std::uint32_t(units[1]), c = std::uint32_t(units[2]),
                   d = std::uint32_t(units[3]);
        if ((a | b | c | d) > 0xFF)
            return false;
        const std::uint32_t bits = kPlacedValues[0][a] | kPlacedValues[1][b] | kPlacedValues[2][c] | kPlacedValues[3][d];
        if (bits & kInvalidBit)
            return false;
        out[0] = char(bits >> 16);
        out[1] = char(bits >> 8);
        out[2] = char(bits);
        out += 3;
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
    adviseHugePages(bytes.data(), std::size_t(bytes.size()));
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

// The two alphabet characters of every 12-bit value, as two UTF-16 units in memory order: a group
// of three bytes is two look-ups and one 64-bit store.
constexpr auto kAlphabetPairs = [] {
    std::array<std::uint32_t, 4096> pairs{};
    for (std::uint32_t i = 0; i < 4096; ++i) {
        const auto first = std::uint32_t(std::uint8_t(kAlphabet[i >> 6]));
        const auto second = std::uint32_t(std::uint8_t(kAlphabet[i & 63]));
        pairs[i] = std::endian::native == std::endian::little ? first | second << 16 : first << 16 | second;
    }
    return pairs;
}();

// Whether the four UTF-16 units at units are all ASCII.
bool fourAscii(const char16_t* units)
{
    std::uint64_t four;
    std::memcpy(&four, units, sizeof four);
    return (four & 0xFF80FF80FF80FF80u) == 0;
}

// Takes UTF-8 bytes and writes four characters for every three.
struct Base64Encoder {
    char16_t* out;
    std::uint32_t pending = 0; // up to two bytes, the first in the highest bits
    int pendingCount = 0;

    Base64Encoder& operator+=(char byte)
    {
        pending = pending << 8 | std::uint8_t(byte);
        if (++pendingCount == 3) {
            writeGroup(pending);
            pending = 0;
            pendingCount = 0;
        }
        return *this;
    }

    void writeGroup(std::uint32_t bits)
    {
        const std::uint64_t four = std::endian::native == std::endian::little
                                       ? std::uint64_t(kAlphabetPairs[bits >> 12]) | std::uint64_t(kAlphabetPairs[bits & 0xFFF]) << 32
                                       : std::uint64_t(kAlphabetPairs[bits >> 12]) << 32 | kAlphabetPairs[bits & 0xFFF];
        std::memcpy(out, &four, sizeof four);
        out += 4;
    }

    void writeAsciiGroup(const char16_t* units)
    {
        writeGroup(std::uint32_t(units[0]) << 16 | std::uint32_t(units[1]) << 8 | units[2]);
    }

    // Encodes the UTF-8 bytes of units; a group left unfinished stays pending.
    void encode(const char16_t* units, qsizetype size)
    {
        qsizetype i = 0;
        while (i < size) {
            // ASCII units are one byte each: twelve are four whole groups, checked with three loads.
            if (pendingCount == 0) {
                while (i + 12 <= size && fourAscii(units + i) && fourAscii(units + i + 4) && fourAscii(units + i + 8)) {
                    writeAsciiGroup(units + i);
                    writeAsciiGroup(units + i + 3);
                    writeAsciiGroup(units + i + 6);
                    writeAsciiGroup(units + i + 9);
                    i += 12;
                }
                while (i + 3 <= size && (units[i] | units[i + 1] | units[i + 2]) < 0x80) {
                    writeAsciiGroup(units + i);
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

// A result of `length` units, backed by huge pages when large: it is written once, front to back.
QString uninitializedResult(qsizetype length)
{
    QString result(length, Qt::Uninitialized);
    adviseHugePages(result.data(), std::size_t(length) * sizeof(char16_t));
    return result;
}

} // namespace

LimitedText<QString> base64OfUtf8(QStringView text, OutputLimit limit, QThreadPool* pool)
{
    const auto fits = [&](qsizetype byteCount) { return limit.fits(base64Length(byteCount)); };
    const qsizetype count = pool ? parallelPieceCount(*pool, text.size()) : 1;
    if (count < 2) {
        const std::optional<qsizetype> byteCount = utf8Length(text);
        if (!byteCount)
            return {};
        if (!fits(*byteCount))
            return LimitedText<QString>::overLimit();
        QString result = uninitializedResult(base64Length(*byteCount));
        Base64Encoder encoder{reinterpret_cast<char16_t*>(result.data())};
        encoder.encode(text.utf16(), text.size());
        encoder.finish();
        return {std::move(result)};
    }
    // The pieces' UTF-8 lengths first, then each piece starts writing at the group its first byte
    // falls in, taking over the bytes of that group that the piece before leaves unwritten.
    const std::vector<qsizetype> cuts = cutsInto(text, count);
    std::vector<qsizetype> bytesBefore(cuts.size(), 0);
    std::atomic<bool> encodable = true;
    runInParallel(*pool, count, [&](qsizetype i) {
        const std::optional<qsizetype> byteCount = utf8Length(text.sliced(cuts[i], cuts[i + 1] - cuts[i]));
        if (byteCount)
            bytesBefore[i + 1] = *byteCount;
        else
            encodable.store(false, std::memory_order_relaxed);
    });
    if (!encodable.load(std::memory_order_relaxed))
        return {};
    for (std::size_t i = 1; i < bytesBefore.size(); ++i)
        bytesBefore[i] += bytesBefore[i - 1];
    if (!fits(bytesBefore.back()))
        return LimitedText<QString>::overLimit();
    QString result = uninitializedResult(base64Length(bytesBefore.back()));
    char16_t* const out = reinterpret_cast<char16_t*>(result.data());
    runInParallel(*pool, count, [&](qsizetype i) {
        const int carried = int(bytesBefore[i] % 3);
        Base64Encoder encoder{out + bytesBefore[i] / 3 * 4,
                              carried ? lastUtf8Bytes(text.first(cuts[i]), carried) : 0, carried};
        encoder.encode(text.utf16() + cuts[i], cuts[i + 1] - cuts[i]);
        if (i + 1 == count)
            encoder.finish();
    });
    return {std::move(result)};
}

} // namespace quillery
