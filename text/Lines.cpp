#include "text/Lines.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillery {

const char16_t* findLineFeed(const char16_t* from, const char16_t* const end)
{
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    for (; end - from >= 8; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // Two mask bits a unit.
        if (const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, lineFeed))))
            return from + std::countr_zero(found) / 2;
    }
#endif
    return std::find(from, end, u'\n');
}

qsizetype lineCount(QStringView text)
{
    const char16_t* next = text.utf16();
    const char16_t* const end = next + text.size();
    qsizetype lineFeeds = 0;
#if defined(__SSE2__)
    // Eight counters of 16 bits, one a lane, each taking at most one line feed per block of eight
    // units: summed before they could pass the largest signed 16-bit number.
    constexpr qsizetype kMostBlocks = 0x7FFF;
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    while (end - next >= 8) {
        const qsizetype blocks = std::min<qsizetype>((end - next) / 8, kMostBlocks);
        __m128i counters = _mm_setzero_si128();
        for (qsizetype i = 0; i < blocks; ++i, next += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
            counters = _mm_sub_epi16(counters, _mm_cmpeq_epi16(units, lineFeed)); // a match is -1
        }
        __m128i sums = _mm_madd_epi16(counters, _mm_set1_epi16(1));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        lineFeeds += _mm_cvtsi128_si32(sums);
    }
#endif
    lineFeeds += std::count(next, end, u'\n');
    return lineFeeds + 1;
}

} // namespace quillery
