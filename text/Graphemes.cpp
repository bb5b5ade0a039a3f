#include "text/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillery {

namespace {

// Making a break iterator loads rules, so each thread keeps the ones it made for later walkers.
// A pool rather than one iterator, so that two walkers alive at once on a thread never share one.
std::vector<std::unique_ptr<icu::BreakIterator>>& iteratorPool()
{
    thread_local std::vector<std::unique_ptr<icu::BreakIterator>> pool;
    return pool;
}

std::unique_ptr<icu::BreakIterator> takeIterator()
{
    auto& pool = iteratorPool();
    if (!pool.empty()) {
        std::unique_ptr<icu::BreakIterator> iterator = std::move(pool.back());
        pool.pop_back();
        return iterator;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

UChar32 codePointAt(QStringView text, qsizetype i, qsizetype* width)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *width = 2;
        return UChar32(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
    }
    *width = 1;
    return unit;
}

// How the cluster that starts with a character can be found.
enum class ClusterStart {
    plain,      // only extending characters (GB9, GB9a) can join it
    pictograph, // an emoji: extenders and joined pictographs (GB11) too
    other,      // anything else: ICU's rules
};

ClusterStart clusterStart(UChar32 c)
{
    if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER)
        return ClusterStart::other; // prepend, Hangul, regional indicators, controls, marks...
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC))
        return ClusterStart::pictograph;
    // Scripts whose consonants can form conjunct clusters start at U+0900; leave those to ICU,
    // whose rules for them change between versions. Below, and in the CJK and kana blocks, a
    // plain start is certain.
    if (c < 0x0900 || (c >= 0x3000 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00))
        return ClusterStart::plain;
    return ClusterStart::other;
}

// Units below U+0300 (controls, Latin letters, IPA, spacing modifiers) are all of the cluster-break
// classes Other, Control, CR and LF: none joins a neighbour but CR before LF, and nothing that
// could join them (marks, joiners) is among them. A text of them alone has a cluster a unit, less
// one for each CR LF; nothing for any other text.
std::optional<qsizetype> clustersBelowCombiningMarks(QStringView text)
{
    const char16_t* next = text.utf16();
    const char16_t* const end = next + text.size();
    qsizetype lineEndPairs = 0;
    const auto pairAt = [&](const char16_t* unit) { return *unit == u'\r' && unit + 1 < end && unit[1] == u'\n'; };
#if defined(__SSE2__)
    const __m128i highest = _mm_set1_epi16(0x2FF);
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    const __m128i zero = _mm_setzero_si128();
    for (; end - next >= 8; next += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(units, highest), zero)) != 0xFFFF)
            return std::nullopt;
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(units, carriageReturn)) != 0) {
            for (int i = 0; i < 8; ++i)
                lineEndPairs += pairAt(next + i) ? 1 : 0;
        }
    }
#endif
    for (; next < end; ++next) {
        if (*next > 0x2FF)
            return std::nullopt;
        lineEndPairs += pairAt(next) ? 1 : 0;
    }
    return text.size() - lineEndPairs;
}

} // namespace

class GraphemeWalker::IcuState {
public:
    explicit IcuState(QStringView text) : iterator_(takeIterator())
    {
        if (!iterator_)
            return;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&utext_, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        iterator_->setText(&utext_, status);
        if (U_FAILURE(status))
            iterator_.reset();
    }

    ~IcuState()
    {
        utext_close(&utext_);
        if (iterator_)
            iteratorPool().push_back(std::move(iterator_));
    }

    icu::BreakIterator* iterator() const { return iterator_.get(); }

private:
    UText utext_ = UTEXT_INITIALIZER;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

GraphemeWalker::GraphemeWalker(QStringView text) : text_(text) {}

GraphemeWalker::~GraphemeWalker() = default;

qsizetype GraphemeWalker::endOfCluster()
{
    const qsizetype size = text_.size();
    if (position_ >= size)
        return position_;
    qsizetype width = 1;
    const UChar32 first = codePointAt(text_, position_, &width);
    qsizetype end = position_ + width;
    if (first == u'\r')
        return (end < size && text_[end] == u'\n') ? end + 1 : end; // CR LF is one cluster
    if (first < 0x20 || first == 0x7F)
        return end; // other ASCII controls stand alone
    const ClusterStart start = clusterStart(first);
    if (start == ClusterStart::other)
        return endOfClusterWithIcu();

    // After a plain or pictographic start, only extending characters join, plus, for emoji, a
    // pictograph after a zero-width joiner that follows the pictograph and its extenders.
    bool pictographChain = start == ClusterStart::pictograph;
    while (end < size) {
        const UChar32 c = codePointAt(text_, end, &width);
        const int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (kind == U_GCB_ZWJ && pictographChain) {
            qsizetype nextWidth = 1;
            if (end + width < size
                && u_hasBinaryProperty(codePointAt(text_, end + width, &nextWidth), UCHAR_EXTENDED_PICTOGRAPHIC)) {
                end += width + nextWidth;
                continue;
            }
        }
        if (kind != U_GCB_EXTEND && kind != U_GCB_ZWJ && kind != U_GCB_SPACING_MARK)
            break;
        pictographChain = pictographChain && kind == U_GCB_EXTEND;
        end += width;
    }
    return end;
}

qsizetype GraphemeWalker::endOfClusterWithIcu()
{
    if (!icu_)
        icu_ = std::make_unique<IcuState>(text_);
    if (icu::BreakIterator* iterator = icu_->iterator()) {
        const int32_t end = iterator->following(int32_t(position_));
        if (end != icu::BreakIterator::DONE && end > position_)
            return end;
        return text_.size();
    }
    // Without ICU's rules, fall back to code points rather than failing.
    if (text_[position_].isHighSurrogate() && position_ + 1 < text_.size() && text_[position_ + 1].isLowSurrogate())
        return position_ + 2;
    return position_ + 1;
}

qsizetype graphemeCount(QStringView text)
{
    if (const std::optional<qsizetype> count = clustersBelowCombiningMarks(text))
        return *count;
    GraphemeWalker walker(text);
    qsizetype count = 0;
    while (!walker.atEnd()) {
        walker.next();
        ++count;
    }
    return count;
}

bool isClusterPerUnit(QStringView text)
{
    const std::optional<qsizetype> count = clustersBelowCombiningMarks(text);
    return count && *count == text.size();
}

bool hasAtLeastGraphemes(QStringView text, qsizetype count)
{
    GraphemeWalker walker(text);
    for (qsizetype seen = 0; seen < count; ++seen) {
        if (walker.atEnd())
            return false;
        walker.next();
    }
    return true;
}

std::vector<qsizetype> graphemeBoundaries(QStringView text)
{
    std::vector<qsizetype> boundaries{0};
    GraphemeWalker walker(text);
    while (!walker.atEnd())
        boundaries.push_back(walker.next());
    return boundaries;
}

qsizetype graphemePrefixLength(QStringView text, qsizetype count)
{
    GraphemeWalker walker(text);
    for (qsizetype i = 0; i < count && !walker.atEnd(); ++i)
        walker.next();
    return walker.position();
}

qsizetype graphemeSuffixStart(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.size();
    const qsizetype total = graphemeCount(text);
    if (count >= total)
        return 0;
    return graphemePrefixLength(text, total - count);
}

} // namespace quillery
