#include "base/Utf8.h"

#include "base/LargeBuffers.h"
#include "base/ParallelWork.h"

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillery {

namespace {

using Byte = unsigned char;

// The first byte from next on that is not ASCII, or end.
const Byte* skipAscii(const Byte* next, const Byte* end)
{
#if defined(__SSE2__)
    for (; end - next >= 16; next += 16) {
        if (const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(next))))
            return next + std::countr_zero(unsigned(high));
    }
#endif
    while (end - next >= 8) {
        std::uint64_t word;
        std::memcpy(&word, next, sizeof word);
        if (word & 0x8080808080808080u)
            break;
        next += 8;
    }
    while (next < end && *next < 0x80)
        ++next;
    return next;
}

// Copies the ASCII bytes from *next on to *out as units, up to the first byte that is not ASCII or
// end, and moves both past them. Writes up to 16 units beyond those it moves out past, never at or
// past outEnd.
void widenAscii(const Byte*& next, const Byte* end, char16_t*& out, const char16_t* outEnd)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - next >= 16 && outEnd - out >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        const int high = _mm_movemask_epi8(bytes);
        if (high != 0) {
            const int ascii = std::countr_zero(unsigned(high));
            next += ascii;
            out += ascii;
            return;
        }
        next += 16;
        out += 16;
    }
#endif
    while (next < end && *next < 0x80)
        *out++ = *next++;
}

// The length of the well-formed sequence that starts with the non-ASCII byte at next, or 0 for a
// malformed or cut-short sequence, an overlong form, a surrogate or a code point past U+10FFFF.
// The second byte's range excludes the last three; the others are plain continuation bytes.
int sequenceLengthAt(const Byte* next, const Byte* end)
{
    const auto continuation = [](Byte byte) { return (byte & 0xC0) == 0x80; };
    const unsigned lead = *next;
    const std::ptrdiff_t left = end - next;
    if (lead - 0xC2u < 0x1Eu) // C2..DF; C0 and C1 lead only overlong forms
        return left >= 2 && continuation(next[1]) ? 2 : 0;
    if ((lead & 0xF0) == 0xE0) {
        if (left < 3)
            return 0;
        const Byte low = lead == 0xE0 ? 0xA0 : 0x80;
        const Byte high = lead == 0xED ? 0x9F : 0xBF;
        return next[1] >= low && next[1] <= high && continuation(next[2]) ? 3 : 0;
    }
    if (lead - 0xF0u < 5u) { // F0..F4
        if (left < 4)
            return 0;
        const Byte low = lead == 0xF0 ? 0x90 : 0x80;
        const Byte high = lead == 0xF4 ? 0x8F : 0xBF;
        return next[1] >= low && next[1] <= high && continuation(next[2]) && continuation(next[3]) ? 4 : 0;
    }
    return 0; // a continuation byte, or F5..FF
}

#if defined(__SSE2__)
// Checks bytes sixteen at a time, all their sequences at once: bit i of each mask stands for byte
// i of the sixteen, and what a sequence wants of the next sixteen is carried over. Moves next to
// where it stopped, the start of a sequence with fewer than sixteen bytes left; false when the
// bytes are not strict UTF-8.
bool checkBySixteen(const Byte*& next, const Byte* const end)
{
    unsigned carried = 0; // continuation bytes wanted at the start of these sixteen
    // Second bytes at the start of these sixteen that must be at least A0, below A0, at least 90
    // and below 90 (after E0, ED, F0 and F4): the ranges that exclude overlong forms, surrogates
    // and code points past U+10FFFF.
    unsigned carriedAfterE0 = 0, carriedAfterED = 0, carriedAfterF0 = 0, carriedAfterF4 = 0;
    for (; end - next >= 16; next += 16) {
        // Long runs of ASCII at once; a test on every sixteen would often guess wrong in text with
        // a letter that is not ASCII every few words.
        if (carried == 0 && end - next >= 64) {
            const auto* const block = reinterpret_cast<const __m128i*>(next);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                             _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
            if (_mm_movemask_epi8(any) == 0) {
                next += 48;
                continue;
            }
        }
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        const unsigned nonAscii = unsigned(_mm_movemask_epi8(bytes));
        // Signed comparisons: 0x80 is -128, 0xC0 is -64 and so on.
        const auto below = [&](int bound) { return _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(bound))); };
        const auto mask = [](__m128i bits) { return unsigned(_mm_movemask_epi8(bits)); };
        const auto inRange = [&](int low, int high) { return mask(_mm_andnot_si128(below(low), below(high + 1))); };
        const auto equal = [&](int byte) { return mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(byte)))); };
        const unsigned continuation = mask(below(-64)); // 80..BF
        const unsigned lead2 = inRange(-62, -33);       // C2..DF
        const unsigned lead3 = inRange(-32, -17);       // E0..EF
        const unsigned lead4 = inRange(-16, -12);       // F0..F4
        // C0 and C1 lead only overlong forms; F5..FF never occur.
        unsigned errors = nonAscii & ~(continuation | lead2 | lead3 | lead4);
        // Each lead wants exactly its continuation bytes after it, and nothing else is one.
        const unsigned wanted = carried | ((lead2 | lead3 | lead4) << 1) | ((lead3 | lead4) << 2) | (lead4 << 3);
        errors |= (wanted & 0xFFFF) ^ continuation;
        carried = wanted >> 16;
        const unsigned atLeastA0 = mask(_mm_andnot_si128(below(-96), below(-64)));
        const unsigned atLeast90 = mask(_mm_andnot_si128(below(-112), below(-64)));
        const unsigned afterE0 = carriedAfterE0 | (equal(0xE0) << 1);
        const unsigned afterED = carriedAfterED | (equal(0xED) << 1);
        const unsigned afterF0 = carriedAfterF0 | (equal(0xF0) << 1);
        const unsigned afterF4 = carriedAfterF4 | (equal(0xF4) << 1);
        errors |= ((afterE0 & ~atLeastA0) | (afterED & atLeastA0) | (afterF0 & ~atLeast90) | (afterF4 & atLeast90)) & 0xFFFF;
        carriedAfterE0 = afterE0 >> 16;
        carriedAfterED = afterED >> 16;
        carriedAfterF0 = afterF0 >> 16;
        carriedAfterF4 = afterF4 >> 16;
        if (errors != 0)
            return false;
    }
    // Back to the lead of a sequence the last sixteen ended in.
    if (carried != 0) {
        do
            --next;
        while ((*next & 0xC0) == 0x80);
    }
    return true;
}
#endif

// Decodes strict UTF-8 into out, which has room up to outEnd for the text (a unit per byte always
// suffices); gives where the text ends, or nothing when the bytes are not strict UTF-8.
char16_t* decodeStrictly(const Byte* next, const Byte* const end, char16_t* out, const char16_t* const outEnd)
{
    for (;;) {
        widenAscii(next, end, out, outEnd);
        if (next == end)
            return out;
        // Non-ASCII letters often come in runs (other scripts): stay here while they do.
        do {
            const unsigned lead = *next;
            switch (sequenceLengthAt(next, end)) {
            case 2:
                *out++ = char16_t(((lead & 0x1F) << 6) | (next[1] & 0x3F));
                next += 2;
                break;
            case 3:
                *out++ = char16_t(((lead & 0x0F) << 12) | ((next[1] & 0x3F) << 6) | (next[2] & 0x3F));
                next += 3;
                break;
            case 4: {
                const char32_t c = ((lead & 0x07) << 18) | ((next[1] & 0x3F) << 12) | ((next[2] & 0x3F) << 6)
                    | (next[3] & 0x3F);
                *out++ = QChar::highSurrogate(c);
                *out++ = QChar::lowSurrogate(c);
                next += 4;
                break;
            }
            default:
                return nullptr;
            }
        } while (next < end && *next >= 0x80);
    }
}

// The length of the sequence a lead byte begins (1 for anything else).
qsizetype sequenceLength(char lead)
{
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// Where the last complete sequence of bytes ends: before a lead byte whose sequence the bytes
// cut short. Malformed bytes are left in, for the decoder to refuse.
qsizetype completeSequencesEnd(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        if ((static_cast<unsigned char>(bytes[size - back]) & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        return sequenceLength(bytes[size - back]) > back ? size - back : size;
    }
    return size;
}

// Moves from block to pending the bytes that complete the sequence pending begins; gives the
// completed sequence, or nothing while block ended before it did.
std::optional<QByteArray> completePendingSequence(QByteArray& pending, QByteArrayView& block)
{
    const qsizetype missing = sequenceLength(pending[0]) - pending.size();
    const qsizetype take = std::min(missing, block.size());
    pending += block.first(take);
    block = block.sliced(take);
    if (take < missing)
        return std::nullopt;
    return std::exchange(pending, QByteArray());
}

// The number of UTF-16 units that strict UTF-8 bytes decode to: one for every byte that starts a
// sequence, and a second for every four-byte sequence. Being a sum over the bytes, it may be taken
// a piece at a time, cut anywhere.
qsizetype utf16LengthOfUtf8(QByteArrayView bytes)
{
    const auto* next = reinterpret_cast<const Byte*>(bytes.data());
    const auto* const end = next + bytes.size();
    qsizetype units = 0;
#if defined(__SSE2__)
    // Signed comparisons: continuation bytes (80..BF) lie below C0, four-byte leads (F0..F4) above
    // EF. Each byte position counts in a lane of its own, summed before a lane can overflow.
    const __m128i continuationBound = _mm_set1_epi8(char(0xC0));
    const __m128i fourByteLeadBound = _mm_set1_epi8(char(0xEF));
    const __m128i zero = _mm_setzero_si128();
    const auto laneSum = [&](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return qsizetype(_mm_cvtsi128_si32(sums)) + qsizetype(_mm_extract_epi16(sums, 4));
    };
    while (end - next >= 16) {
        __m128i continuations = zero;
        __m128i fourByteLeads = zero;
        qsizetype counted = 0;
        for (int round = 0; round < 255 && end - next >= 16; ++round, next += 16, counted += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
            // A comparison gives -1 where it holds: subtracting it counts one.
            continuations = _mm_sub_epi8(continuations, _mm_cmplt_epi8(sixteen, continuationBound));
            fourByteLeads = _mm_sub_epi8(fourByteLeads, _mm_and_si128(_mm_cmpgt_epi8(sixteen, fourByteLeadBound),
                                                                      _mm_cmplt_epi8(sixteen, zero)));
        }
        units += counted - laneSum(continuations) + laneSum(fourByteLeads);
    }
#endif
    for (; next < end; ++next)
        units += ((*next & 0xC0) != 0x80 ? 1 : 0) + (*next >= 0xF0 ? 1 : 0);
    return units;
}

// Where the pieces of bytes that threads work on begin, and where the last ends: one piece for each
// thread of the pool and the caller at most (parallelPieceCount). A piece begins at the first byte
// of a sequence when the bytes are UTF-8; one that begins inside a sequence holds malformed bytes
// all the same, which its check refuses, so that the bytes are strict UTF-8 exactly when every
// piece is.
std::vector<qsizetype> utf8PieceBounds(QByteArrayView bytes, const QThreadPool& pool)
{
    const qsizetype count = parallelPieceCount(pool, bytes.size());
    std::vector<qsizetype> bounds{0};
    for (qsizetype i = 1; i < count; ++i) {
        qsizetype at = bytes.size() / count * i;
        for (int back = 0; back < 3 && at > bounds.back() && (Byte(bytes[at]) & 0xC0) == 0x80; ++back)
            --at;
        bounds.push_back(at);
    }
    bounds.push_back(bytes.size());
    return bounds;
}

QByteArrayView pieceOf(QByteArrayView bytes, const std::vector<qsizetype>& bounds, qsizetype i)
{
    return bytes.sliced(bounds[i], bounds[i + 1] - bounds[i]);
}

} // namespace

char16_t* decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark, char16_t* out)
{
    if (byteOrderMark == ByteOrderMark::skip && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const auto* const next = reinterpret_cast<const Byte*>(bytes.data());
    return decodeStrictly(next, next + bytes.size(), out, out + bytes.size());
}

char16_t* decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark, char16_t* out, QThreadPool& pool)
{
    if (byteOrderMark == ByteOrderMark::skip && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const std::vector<qsizetype> bounds = utf8PieceBounds(bytes, pool);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    if (count == 1)
        return decodeUtf8Strictly(bytes, ByteOrderMark::keep, out);
    // Every piece measured first, so that each is then decoded straight into its place. Malformed
    // bytes cannot make a piece overrun its place: the decoder stops at them, and what it wrote
    // before them is what they were counted for.
    std::vector<qsizetype> lengths(std::size_t(count), 0);
    runInParallel(pool, count, [&](qsizetype i) { lengths[std::size_t(i)] = utf16LengthOfUtf8(pieceOf(bytes, bounds, i)); });
    std::vector<char16_t*> starts{out};
    for (const qsizetype length : lengths)
        starts.push_back(starts.back() + length);
    // Lead bytes of four count two units: more units than bytes are malformed bytes, whose places
    // would lie past the room there is.
    if (starts.back() - out > bytes.size())
        return nullptr;
    std::atomic<bool> failed{false};
    runInParallel(
        pool, count,
        [&](qsizetype i) {
            const QByteArrayView piece = pieceOf(bytes, bounds, i);
            const auto* const next = reinterpret_cast<const Byte*>(piece.data());
            const char16_t* const end
                = decodeStrictly(next, next + piece.size(), starts[std::size_t(i)], starts[std::size_t(i) + 1]);
            if (end != starts[std::size_t(i) + 1])
                failed.store(true, std::memory_order_relaxed);
        },
        [&] { return failed.load(std::memory_order_relaxed); });
    return failed.load(std::memory_order_relaxed) ? nullptr : starts.back();
}

namespace {

// A text decoded by decode(bytes, out) into a text sized for the longest outcome (a unit per byte).
template <typename Decode>
std::optional<QString> decodedText(QByteArrayView bytes, Decode&& decode)
{
    QString text(bytes.size(), Qt::Uninitialized);
    adviseHugePages(text.data(), std::size_t(text.size()) * sizeof(QChar));
    const char16_t* const end = decode(reinterpret_cast<char16_t*>(text.data()));
    if (!end)
        return std::nullopt;
    text.truncate(end - reinterpret_cast<const char16_t*>(text.constData()));
    return text;
}

} // namespace

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark)
{
    return decodedText(bytes, [&](char16_t* out) { return decodeUtf8Strictly(bytes, byteOrderMark, out); });
}

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark, QThreadPool& pool)
{
    return decodedText(bytes, [&](char16_t* out) { return decodeUtf8Strictly(bytes, byteOrderMark, out, pool); });
}

QString decodeUtf8Leniently(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

std::optional<QString> decodeGeneralizedUtf8(QByteArrayView bytes)
{
    return decodedText(bytes, [&](char16_t* out) -> char16_t* {
        const auto* next = reinterpret_cast<const Byte*>(bytes.data());
        const auto* const end = next + bytes.size();
        bool afterLoneHigh = false;
        for (;;) {
            // The form of a surrogate starts with ED A0 to ED BF; strict UTF-8 has only ED 80 to ED 9F.
            const Byte* form = next;
            while ((form = static_cast<const Byte*>(std::memchr(form, 0xED, std::size_t(end - form))))
                   && (end - form < 2 || form[1] < 0xA0))
                ++form;
            const Byte* const strictEnd = form ? form : end;
            if (strictEnd > next) {
                out = decodeStrictly(next, strictEnd, out, out + (strictEnd - next));
                if (!out)
                    return nullptr;
                afterLoneHigh = false;
            }
            if (!form)
                return out;
            if (end - form < 3 || form[1] > 0xBF || (form[2] & 0xC0) != 0x80)
                return nullptr;
            const auto unit = char16_t(0xD000 | ((form[1] & 0x3F) << 6) | (form[2] & 0x3F));
            if (afterLoneHigh && QChar::isLowSurrogate(unit))
                return nullptr;
            afterLoneHigh = QChar::isHighSurrogate(unit);
            *out++ = unit;
            next = form + 3;
        }
    });
}

StrictUtf8BlockDecoder::StrictUtf8BlockDecoder(ByteOrderMark byteOrderMark, qsizetype expectedBytes, QThreadPool* pool)
    : byteOrderMark_(byteOrderMark), pool_(pool), text_(std::max<qsizetype>(expectedBytes, 0), Qt::Uninitialized)
{
    adviseHugePages(text_.data(), std::size_t(text_.size()) * sizeof(QChar));
}

void StrictUtf8BlockDecoder::decode(QByteArrayView block)
{
    if (failed_ || block.isEmpty())
        return;
    if (!pending_.isEmpty()) {
        // Complete the sequence the last block ended in (or hand the decoder what stands for its
        // missing bytes, which it refuses), then go on with the rest of this block.
        const std::optional<QByteArray> completed = completePendingSequence(pending_, block);
        if (!completed)
            return;
        decodeComplete(*completed);
    }
    const qsizetype complete = completeSequencesEnd(block);
    decodeComplete(block.first(complete));
    pending_ += block.sliced(complete);
}

void StrictUtf8BlockDecoder::decodeComplete(QByteArrayView bytes)
{
    if (failed_ || bytes.isEmpty())
        return;
    // A marker to skip can only stand at the very start; later blocks keep what they hold.
    const ByteOrderMark byteOrderMark = started_ ? ByteOrderMark::keep : byteOrderMark_;
    started_ = true;
    const qsizetype room = bytes.size();
    if (text_.size() - used_ < room) {
        text_.resize(std::max(used_ + room, text_.size() * 2));
        adviseHugePages(text_.data(), std::size_t(text_.size()) * sizeof(QChar));
    }
    char16_t* const start = reinterpret_cast<char16_t*>(text_.data());
    const char16_t* const end = pool_ ? decodeUtf8Strictly(bytes, byteOrderMark, start + used_, *pool_)
                                      : decodeUtf8Strictly(bytes, byteOrderMark, start + used_);
    failed_ = end == nullptr;
    if (end)
        used_ = end - start;
}

std::optional<QString> StrictUtf8BlockDecoder::finish()
{
    if (!pending_.isEmpty())
        failed_ = true; // the bytes end inside a sequence
    if (failed_)
        return std::nullopt;
    text_.truncate(used_);
    return std::move(text_);
}

bool isStrictUtf8(QByteArrayView bytes)
{
    const auto* next = reinterpret_cast<const Byte*>(bytes.data());
    const auto* const end = next + bytes.size();
    for (;;) {
        // Runs of ASCII sixteen bytes at a time; a few letters that are not ASCII between them
        // (accents in Latin text) one sequence at a time, which costs less than checking all
        // sixteen bytes' sequences at once.
        next = skipAscii(next, end);
        if (next == end)
            return true;
        const Byte* const runStart = next;
        do {
            const int length = sequenceLengthAt(next, end);
            if (length == 0)
                return false;
            next += length;
        } while (next < end && *next >= 0x80);
#if defined(__SSE2__)
        // A long run is another script, whose letters are rarely ASCII: the rest all at once.
        if (next - runStart >= 16 && !checkBySixteen(next, end))
            return false;
#endif
    }
}

bool isStrictUtf8(QByteArrayView bytes, QThreadPool& pool)
{
    const std::vector<qsizetype> bounds = utf8PieceBounds(bytes, pool);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    if (count == 1)
        return isStrictUtf8(bytes);
    std::atomic<bool> failed{false};
    runInParallel(
        pool, count,
        [&](qsizetype i) {
            if (!isStrictUtf8(pieceOf(bytes, bounds, i)))
                failed.store(true, std::memory_order_relaxed);
        },
        [&] { return failed.load(std::memory_order_relaxed); });
    return !failed.load(std::memory_order_relaxed);
}

void StrictUtf8Validator::check(QByteArrayView block)
{
    if (failed_ || block.isEmpty())
        return;
    if (!pending_.isEmpty()) {
        const std::optional<QByteArray> completed = completePendingSequence(pending_, block);
        if (!completed)
            return;
        failed_ = !isStrictUtf8(*completed);
    }
    const qsizetype complete = completeSequencesEnd(block);
    failed_ = failed_ || !checkComplete(block.first(complete));
    pending_ += block.sliced(complete);
}

bool StrictUtf8Validator::checkComplete(QByteArrayView bytes) const
{
    return pool_ ? isStrictUtf8(bytes, *pool_) : isStrictUtf8(bytes);
}

bool StrictUtf8Validator::finish()
{
    return !failed_ && pending_.isEmpty();
}

char* encodeUtf8(QStringView text, char* out, LoneSurrogate standIn)
{
    const char16_t* next = text.utf16();
    const char16_t* const end = next + text.size();
    auto* bytes = reinterpret_cast<Byte*>(out);
    for (;;) {
#if defined(__SSE2__)
        // Runs of ASCII sixteen units at a time. Where a run ends inside them, all sixteen are
        // written but only the run is kept: the units left need at least a byte each.
        const __m128i notAscii = _mm_set1_epi16(qint16(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (end - next >= 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(first, second));
            const int asciiUnits = _mm_movemask_epi8(_mm_packs_epi16(
                _mm_cmpeq_epi16(_mm_and_si128(first, notAscii), zero),
                _mm_cmpeq_epi16(_mm_and_si128(second, notAscii), zero)));
            if (asciiUnits != 0xFFFF) {
                const int run = std::countr_one(unsigned(asciiUnits));
                next += run;
                bytes += run;
                break;
            }
            next += 16;
            bytes += 16;
        }
#endif
        while (next < end && *next < 0x80)
            *bytes++ = Byte(*next++);
        if (next == end)
            return reinterpret_cast<char*>(bytes);
        // Unit by unit while ASCII is sparse (emoji between spaces, say), back to the runs at four
        // ASCII units in a row: a run tried and given up at once costs more than the units.
        const auto asciiRunAhead = [&] {
            if (end - next < 4)
                return *next < 0x80;
            std::uint64_t four;
            std::memcpy(&four, next, sizeof four);
            return (four & 0xFF80FF80FF80FF80u) == 0;
        };
        do {
            const char16_t unit = *next++;
            if (unit < 0x80) {
                *bytes++ = Byte(unit);
            } else if (unit < 0x800) {
                *bytes++ = Byte(0xC0 | (unit >> 6));
                *bytes++ = Byte(0x80 | (unit & 0x3F));
            } else if (QChar::isHighSurrogate(unit) && next < end && QChar::isLowSurrogate(*next)) {
                const char32_t c = QChar::surrogateToUcs4(unit, *next++);
                *bytes++ = Byte(0xF0 | (c >> 18));
                *bytes++ = Byte(0x80 | ((c >> 12) & 0x3F));
                *bytes++ = Byte(0x80 | ((c >> 6) & 0x3F));
                *bytes++ = Byte(0x80 | (c & 0x3F));
            } else if (!QChar::isSurrogate(unit) || standIn == LoneSurrogate::threeByteForm) {
                *bytes++ = Byte(0xE0 | (unit >> 12));
                *bytes++ = Byte(0x80 | ((unit >> 6) & 0x3F));
                *bytes++ = Byte(0x80 | (unit & 0x3F));
            } else if (standIn == LoneSurrogate::questionMark) {
                *bytes++ = '?';
            } else {
                *bytes++ = 0xEF;
                *bytes++ = 0xBF;
                *bytes++ = 0xBD;
            }
        } while (next < end && !asciiRunAhead());
    }
}

std::optional<QByteArray> encodeUtf8Strictly(QStringView text)
{
    const std::optional<qsizetype> length = utf8Length(text);
    if (!length)
        return std::nullopt;
    QByteArray bytes(*length, Qt::Uninitialized);
    [[maybe_unused]] const char* const end = encodeUtf8(text, bytes.data(), LoneSurrogate::questionMark);
    Q_ASSERT(end == bytes.constData() + bytes.size());
    return bytes;
}

bool encodeUtf8InBlocks(QStringView text, LoneSurrogate standIn, QThreadPool& pool,
                        const std::function<bool(QByteArrayView)>& write)
{
    // Small enough that the blocks of two rounds take little memory.
    constexpr qsizetype kBlock = qsizetype(256) << 10;
    std::vector<qsizetype> bounds{0}; // where the blocks begin, and where the last ends
    while (bounds.back() < text.size()) {
        qsizetype end = std::min(text.size(), bounds.back() + kBlock);
        if (end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
            --end;
        bounds.push_back(end);
    }
    const qsizetype blocks = qsizetype(bounds.size()) - 1;
    // Each round encodes a block per thread into one set of buffers while the blocks of the round
    // before are written from the other.
    const qsizetype perRound = std::max<qsizetype>(1, std::min<qsizetype>(pool.maxThreadCount(), blocks));
    std::vector<QByteArray> sets[2] = {std::vector<QByteArray>(std::size_t(perRound)),
                                       std::vector<QByteArray>(std::size_t(perRound))};
    bool written = true; // by the task that writes, read once its round is over
    qsizetype toWrite = 0;
    for (qsizetype round = 0, first = 0;; ++round, first += perRound) {
        const qsizetype toEncode = std::clamp<qsizetype>(blocks - first, 0, perRound);
        std::vector<QByteArray>& encoding = sets[round % 2];
        const std::vector<QByteArray>& writing = sets[(round + 1) % 2];
        const qsizetype writeTasks = toWrite > 0 ? 1 : 0;
        if (toEncode + writeTasks == 0)
            return written;
        runInParallel(pool, toEncode + writeTasks, [&](qsizetype task) {
            if (task < writeTasks) {
                for (qsizetype i = 0; i < toWrite && written; ++i)
                    written = write(writing[std::size_t(i)]);
                return;
            }
            const qsizetype block = first + task - writeTasks;
            const QStringView units = text.sliced(bounds[block], bounds[block + 1] - bounds[block]);
            // Room for the longest outcome, of which only the pages written take memory.
            QByteArray& bytes = encoding[std::size_t(task - writeTasks)];
            bytes.resize(units.size() * 3);
            bytes.truncate(encodeUtf8(units, bytes.data(), standIn) - bytes.constData());
        });
        if (!written)
            return false;
        toWrite = toEncode;
    }
}

qsizetype utf16Length(QByteArrayView utf8)
{
    // Every byte but a continuation byte starts a sequence; a lead byte of four adds a second unit.
    qsizetype length = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        length += qsizetype((byte & 0xC0) != 0x80) + qsizetype(byte >= 0xF0);
    }
    return length;
}

std::optional<qsizetype> utf8Length(QStringView text)
{
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Four ASCII units at a time, one byte each.
        std::uint64_t four = 0;
        while (i + 4 <= size && (std::memcpy(&four, units + i, sizeof four), (four & 0xFF80FF80FF80FF80u) == 0)) {
            length += 4;
            i += 4;
        }
        if (i == size)
            break;
        const char16_t unit = units[i];
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (!QChar::isSurrogate(unit)) {
            length += 3;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            length += 4;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return length;
}

std::size_t appendedUtf8Size(QStringView text)
{
    // What stands for a lone surrogate takes three bytes at most.
    return std::size_t(utf8Length(text).value_or(text.size() * 3));
}

void appendUtf8(std::string& bytes, QStringView text, LoneSurrogate standIn)
{
    const std::size_t start = bytes.size();
    // The exact size where there is one, so a large text takes no more memory than it needs.
    bytes.resize(start + appendedUtf8Size(text));
    char* const end = encodeUtf8(text, bytes.data() + start, standIn);
    bytes.resize(std::size_t(end - bytes.data()));
}

} // namespace quillery
