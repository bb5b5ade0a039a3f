#include "text/PlainSearch.h"

#include "base/LargeBuffers.h"
#include "text/Graphemes.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillery {

namespace {

const icu::Normalizer2* nfdNormalizer()
{
    static const icu::Normalizer2* const normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? nfd : nullptr;
    }();
    return normalizer;
}

// The canonical (and, when asked, caseless) form of one character: what searches compare.
std::u16string canonicalForm(QStringView character, bool foldCase)
{
    const icu::Normalizer2* nfd = nfdNormalizer();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(character.utf16()), int32_t(character.size()));
    icu::UnicodeString form;
    if (nfd)
        nfd->normalize(source, form, status);
    if (!nfd || U_FAILURE(status))
        form = source;
    if (foldCase) {
        // Canonical caseless form: decompose, fold, decompose again.
        form.foldCase(U_FOLD_CASE_DEFAULT);
        icu::UnicodeString refolded;
        status = U_ZERO_ERROR;
        if (nfd)
            nfd->normalize(form, refolded, status);
        if (nfd && U_SUCCESS(status))
            form = std::move(refolded);
    }
    return std::u16string(reinterpret_cast<const char16_t*>(form.getBuffer()), std::size_t(form.length()));
}

// Four UTF-16 units read as one word, for scanning ASCII four units at a time.
constexpr std::uint64_t kLanes = 0x0001000100010001ULL;
constexpr std::uint64_t kNonAsciiBits = 0xFF80 * kLanes;

inline std::uint64_t loadUnits(const char16_t* units)
{
    std::uint64_t word;
    std::memcpy(&word, units, sizeof word);
    return word;
}

// Four ASCII units with A-Z lowered. Past a unit that is not ASCII, the lanes of later units (the
// higher ones) may be wrong.
inline std::uint64_t asciiLowered(std::uint64_t word)
{
    const std::uint64_t atLeastA = word + (0x80 - 'A') * kLanes; // bit 7 of a lane: unit >= 'A'
    const std::uint64_t pastZ = word + (0x80 - 'Z' - 1) * kLanes; // bit 7 of a lane: unit > 'Z'
    return word | ((atLeastA & ~pastZ & 0x80 * kLanes) >> 2);
}

// The key of every one-unit character that forms a character (cluster) of its own whatever plain
// units stand around it, and whose key does not depend on its neighbours: nearly all of ordinary
// text, precomposed accented letters and Hangul syllables included. Such a unit is "plain".
//
// A plain unit has grapheme break property Other, Control, CR, LF, LV or LVT, combining class 0
// and is no pictograph, so no rule joins two plain units: between them lies a character boundary.
// Its key is its canonical (caseless) form, which begins with a starter, so no reordering of
// combining marks reaches across that boundary. A run of plain units therefore keys unit by unit
// from this table, and the cluster walk is needed only around the other units. One table serves
// every search of the process.
class KeyTable {
public:
    enum Kind : std::uint8_t {
        notPlain,
        oneUnit, // the key is the one unit `key`
        expands, // the key is forms()[key, key + length): a decomposed letter, say
    };
    struct Entry {
        char16_t key = 0;
        Kind kind = notPlain;
        std::uint8_t length = 0;
    };
    // No key of a plain unit is longer.
    static constexpr qsizetype kLongestForm = 4;

    static const KeyTable& instance()
    {
        static const KeyTable table;
        return table;
    }

    // The entry of unit in the table of the case-sensitive or the case-folded keys. The table is
    // filled a block at a time when first asked, so that a search pays only for the scripts its
    // texts use.
    const Entry& entry(char16_t unit, bool foldCase) const
    {
        const std::size_t block = unit / kBlockSize;
        if (!ready_[block].load(std::memory_order_acquire))
            fill(block);
        return modes_[foldCase].entries[unit];
    }
    const char16_t* forms(bool foldCase) const { return modes_[foldCase].forms.get(); }
    bool isPlain(char16_t unit, bool foldCase) const
    {
        return unit < 0x80 || entry(unit, foldCase).kind != notPlain;
    }
    // Whether the unit is plain and its own key.
    bool isOwnKey(char16_t unit, bool foldCase) const
    {
        const Entry& known = entry(unit, foldCase);
        return known.kind == oneUnit && known.key == unit;
    }

private:
    static constexpr std::size_t kBlockSize = 128;
    static constexpr std::size_t kFormsCapacity = 0x10000; // offsets are one unit

    struct Mode {
        std::unique_ptr<Entry[]> entries = std::make_unique<Entry[]>(0x10000);
        std::unique_ptr<char16_t[]> forms = std::make_unique<char16_t[]>(kFormsCapacity);
        std::size_t formsSize = 0;
    };

    KeyTable() { fill(0); }

    // Fills the entries of one block, once; a reader sees them only after ready_ says so.
    void fill(std::size_t block) const
    {
        const std::lock_guard lock(fillMutex_);
        if (ready_[block].load(std::memory_order_relaxed))
            return;
        icu::UnicodeString decomposition;
        for (char32_t c = char32_t(block * kBlockSize); c < (block + 1) * kBlockSize; ++c)
            fillEntry(c, decomposition);
        ready_[block].store(true, std::memory_order_release);
    }

    void fillEntry(char32_t c, icu::UnicodeString& decomposition) const
    {
        const char16_t unit = char16_t(c);
        if (c < 0x80) {
            add(false, unit, std::u16string(1, unit));
            add(true, unit, std::u16string(1, char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c)));
            return;
        }
        const icu::Normalizer2* nfd = nfdNormalizer();
        if (!nfd)
            return; // the others take the full path
        if (QChar::isSurrogate(c) || u_getCombiningClass(c) != 0 || u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC))
            return;
        const int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool hangulSyllable = kind == U_GCB_LV || kind == U_GCB_LVT;
        if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL && kind != U_GCB_CR && kind != U_GCB_LF && !hangulSyllable)
            return;
        const bool decomposes = nfd->getDecomposition(c, decomposition);
        if (hangulSyllable && decomposes) {
            // Hangul syllables decompose by arithmetic and have no case.
            const char16_t index = char16_t(c - 0xAC00);
            std::u16string jamo = {char16_t(0x1100 + index / 588), char16_t(0x1161 + (index % 588) / 28)};
            if (index % 28 != 0)
                jamo += char16_t(0x11A7 + index % 28);
            add(false, unit, jamo);
            add(true, unit, jamo);
            return;
        }
        if (decomposes) {
            add(false, unit, canonicalForm(QStringView(&unit, 1), false));
            add(true, unit, canonicalForm(QStringView(&unit, 1), true));
            return;
        }
        add(false, unit, std::u16string(1, unit));
        // Most characters fold to themselves; only the others need the normalizer.
        UChar folded[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(folded, 4, &unit, 1, U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status) && length == 1 && folded[0] == unit)
            add(true, unit, std::u16string(1, unit));
        else
            add(true, unit, canonicalForm(QStringView(&unit, 1), true));
    }

    void add(bool foldCase, char16_t unit, const std::u16string& form) const
    {
        Mode& mode = modes_[foldCase];
        // A key that starts with a mark could reorder with the marks of the character before.
        if (form.empty() || qsizetype(form.size()) > kLongestForm || u_getCombiningClass(form.front()) != 0)
            return;
        if (form.size() == 1) {
            mode.entries[unit] = {form.front(), oneUnit, 1};
            return;
        }
        if (mode.formsSize + form.size() > kFormsCapacity)
            return; // no room to say where: the unit stays with the full path
        mode.entries[unit] = {char16_t(mode.formsSize), expands, std::uint8_t(form.size())};
        std::copy(form.begin(), form.end(), mode.forms.get() + mode.formsSize);
        mode.formsSize += form.size();
    }

    mutable std::array<Mode, 2> modes_;
    mutable std::array<std::atomic<bool>, 0x10000 / kBlockSize> ready_{};
    mutable std::mutex fillMutex_;
};

// Whether text can be cut at offset without changing any character or key: between two plain
// units. Keys of the pieces between such cuts, put together, are the key of the whole.
bool isSafeCut(QStringView text, qsizetype offset, bool foldCase)
{
    const KeyTable& table = KeyTable::instance();
    return offset > 0 && offset < text.size() && table.isPlain(text[offset - 1].unicode(), foldCase)
        && table.isPlain(text[offset].unicode(), foldCase);
}

// A text in the form that searches compare (canonical decomposition, case-folded when asked),
// built character by character, with the way back to the text's offsets.
//
// Most characters are one text unit with a one-unit key: there every offset is a character
// boundary and the key and text offsets move in step. Every other character (a letter keyed as
// its decomposition, a cluster of several units) is recorded as a span; inside a span only its two
// ends are boundaries.
class KeyedText {
public:
    // Builds the key of text; with stopAtKeyLength >= 0, stops once the key is at least that long
    // (at a character boundary). With fullComparisonOnly, walks every cluster (the reference the
    // fast path is tested against).
    void build(QStringView text, bool foldCase, qsizetype stopAtKeyLength = -1, bool fullComparisonOnly = false)
    {
        keySize_ = 0;
        spanCount_ = 0;
        const qsizetype size = text.size();
        const KeyTable& table = KeyTable::instance();
        qsizetype position = 0;
        if (!fullComparisonOnly && !foldCase) {
            // The longest start of the text that is its own key (as far as the key is wanted).
            const char16_t* units = text.utf16();
            const qsizetype scanEnd = stopAtKeyLength >= 0 ? std::min(size, stopAtKeyLength) : size;
            while (position + 4 <= scanEnd && (loadUnits(units + position) & kNonAsciiBits) == 0)
                position += 4;
            while (position < scanEnd && table.isOwnKey(units[position], false)) {
                ++position;
                while (position + 4 <= scanEnd && (loadUnits(units + position) & kNonAsciiBits) == 0)
                    position += 4;
            }
            if (position == size) {
                // Every unit is its own key: the text is the key, without a copy.
                keyView_ = text;
                textEnd_ = size;
                return;
            }
            if (position > 0) {
                reserveKey(position);
                std::memcpy(key_.data(), units, std::size_t(position) * sizeof(char16_t));
                keySize_ = position;
            }
        }

        const qsizetype keyLimit = stopAtKeyLength >= 0 ? stopAtKeyLength : std::numeric_limits<qsizetype>::max();
        if (fullComparisonOnly) {
            position = appendClusters(text, 0, size, foldCase, keyLimit);
        } else {
            qsizetype runStart = 0;
            while (position < size) {
                if (keySize_ < keyLimit) {
                    position = foldCase ? appendPlainRun<true>(text, position, keyLimit)
                                        : appendPlainRun<false>(text, position, keyLimit);
                }
                if (position == size || table.isPlain(text[position].unicode(), foldCase))
                    break; // the end, or the key is long enough
                // The last plain unit may begin a cluster with what follows (a letter and its
                // accent): it is keyed again with the rest, which walks cluster by cluster up to
                // the next place with plain units on both sides. (A supplementary character keyed
                // in the run was taken only where nothing that follows can join it.)
                qsizetype stretchStart = position;
                const bool afterPair = spanCount_ > 0 && spans_[spanCount_ - 1].textStart == position - 2
                    && spans_[spanCount_ - 1].textLength == 2;
                if (position > runStart && !afterPair) {
                    stretchStart = position - 1;
                    if (spanCount_ > 0 && spans_[spanCount_ - 1].textStart == stretchStart)
                        keySize_ = spans_[--spanCount_].keyStart;
                    else
                        --keySize_;
                }
                qsizetype stretchEnd = position + 1;
                while (stretchEnd < size
                       && !(table.isPlain(text[stretchEnd - 1].unicode(), foldCase)
                            && table.isPlain(text[stretchEnd].unicode(), foldCase)))
                    ++stretchEnd;
                position = appendClusters(text, stretchStart, stretchEnd, foldCase, keyLimit);
                runStart = position;
                if (keySize_ >= keyLimit)
                    break;
            }
        }
        keyView_ = QStringView(key_.data(), keySize_);
        textEnd_ = position;
    }

    QStringView key() const { return keyView_; }

    // The text offset of the key offset, or of the start of the character it lies inside.
    qsizetype textOffsetAtOrBefore(qsizetype keyOffset) const
    {
        if (keyOffset >= keyView_.size())
            return textEnd_;
        const Span* const end = spans_.data() + spanCount_;
        const Span* const after = std::upper_bound(spans_.data(), end, keyOffset,
                                                   [](qsizetype offset, const Span& span) { return offset < span.keyStart; });
        if (after == spans_.data())
            return keyOffset;
        const Span& span = *(after - 1);
        if (keyOffset < span.keyStart + span.keyLength)
            return span.textStart;
        return span.textStart + span.textLength + (keyOffset - span.keyStart - span.keyLength);
    }

    // Whether the key offset is a character boundary; *textOffset gets the offset in the text.
    // Calls with one cursor must come in non-decreasing order of keyOffset.
    bool boundaryAt(qsizetype keyOffset, std::size_t& cursor, qsizetype* textOffset) const
    {
        if (keyOffset >= keyView_.size()) {
            *textOffset = textEnd_;
            return keyOffset == keyView_.size();
        }
        // cursor: the number of spans that start at or before keyOffset.
        while (cursor < spanCount_ && spans_[cursor].keyStart <= keyOffset)
            ++cursor;
        if (cursor == 0) {
            *textOffset = keyOffset;
            return true;
        }
        const Span& span = spans_[cursor - 1];
        if (keyOffset == span.keyStart) {
            *textOffset = span.textStart;
            return true;
        }
        if (keyOffset < span.keyStart + span.keyLength)
            return false;
        *textOffset = span.textStart + span.textLength + (keyOffset - span.keyStart - span.keyLength);
        return true;
    }

private:
    // A character whose text and key are not one unit each (keys are never empty).
    struct Span {
        qsizetype textStart;
        qsizetype keyStart;
        qsizetype textLength;
        qsizetype keyLength;
    };

    // Room in the key for `more` units after the first keySize_.
    void reserveKey(qsizetype more)
    {
        const std::size_t needed = std::size_t(keySize_ + more);
        if (needed > key_.size())
            key_.resize(std::max(needed, key_.size() * 2));
    }

    void addSpan(qsizetype textStart, qsizetype textLength, qsizetype keyLength)
    {
        if (spanCount_ == spans_.size())
            spans_.resize(std::max<std::size_t>(64, spans_.size() * 2));
        spans_[spanCount_++] = {textStart, keySize_, textLength, keyLength};
    }

    // Appends the keys of the plain units from start on, up to the first unit that is not plain or
    // until the key is at least keyLimit long; returns where it stopped.
    template <bool foldCase>
    qsizetype appendPlainRun(QStringView text, qsizetype start, qsizetype keyLimit)
    {
        const KeyTable& table = KeyTable::instance();
        const char16_t* const forms = table.forms(foldCase);
        const char16_t* const units = text.utf16();
        const qsizetype size = text.size();
        qsizetype position = start;
        while (position < size && keySize_ < keyLimit) {
            // A block whose keys surely fit, and that cannot take the key far past keyLimit (each
            // unit adds at least one key unit).
            const qsizetype block = std::min({size - position, qsizetype(512), keyLimit - keySize_});
            reserveKey(block * KeyTable::kLongestForm);
            char16_t* const key = key_.data();
            char16_t* out = key + keySize_;
            const qsizetype blockEnd = position + block;
            while (position < blockEnd) {
                if (position + 4 <= blockEnd) {
                    // Four units at a time up to the first that is not ASCII; what is stored for
                    // that one and the ones after it is overwritten below.
                    const std::uint64_t word = loadUnits(units + position);
                    const std::uint64_t keyed = foldCase ? asciiLowered(word) : word;
                    const std::uint64_t nonAscii = word & kNonAsciiBits;
                    if (nonAscii == 0) {
                        std::memcpy(out, &keyed, sizeof keyed);
                        out += 4;
                        position += 4;
                        continue;
                    }
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(out, &keyed, sizeof keyed);
                        const int ascii = std::countr_zero(nonAscii) / 16;
                        out += ascii;
                        position += ascii;
                    }
                }
                const KeyTable::Entry entry = table.entry(units[position], foldCase);
                if (entry.kind == KeyTable::oneUnit) {
                    *out++ = entry.key;
                } else if (entry.kind == KeyTable::expands) {
                    keySize_ = out - key;
                    addSpan(position, 1, entry.length);
                    std::memcpy(out, forms + entry.key, entry.length * sizeof(char16_t));
                    out += entry.length;
                } else if (position + 1 < size && isPlainPair(units + position, size - position, foldCase)) {
                    // Its own key, as every supplementary character taken here.
                    keySize_ = out - key;
                    addSpan(position, 2, 2);
                    std::memcpy(out, units + position, 2 * sizeof(char16_t));
                    out += 2;
                    ++position;
                } else {
                    keySize_ = out - key;
                    return position;
                }
                ++position;
            }
            keySize_ = out - key;
        }
        return position;
    }

    // Whether units (`available` of them, at least two) begin with a supplementary character that,
    // after a plain unit, is a character of its own and its own key: a pictograph or a letter
    // without case or decomposition that neither the next unit (plain) nor the next such character
    // joins.
    bool isPlainPair(const char16_t* units, qsizetype available, bool foldCase)
    {
        if (!QChar::isHighSurrogate(units[0]) || !QChar::isLowSurrogate(units[1])
            || !isPlainCodePoint(QChar::surrogateToUcs4(units[0], units[1]), foldCase))
            return false;
        if (available == 2)
            return true;
        const char16_t next = units[2];
        if (KeyTable::instance().isPlain(next, foldCase))
            return true;
        return available > 3 && QChar::isHighSurrogate(next) && QChar::isLowSurrogate(units[3])
            && isPlainCodePoint(QChar::surrogateToUcs4(next, units[3]), foldCase);
    }

    // Whether a supplementary character has grapheme break property Other, combining class 0, and
    // is its own canonical (caseless) form. Texts repeat few of them: the last ones are kept.
    bool isPlainCodePoint(char32_t c, bool foldCase)
    {
        PairVerdict& verdict = pairVerdicts_[c % pairVerdicts_.size()];
        if (verdict.codePoint != c) {
            verdict.codePoint = c;
            verdict.plain = verdict.plainFolded = false;
            icu::UnicodeString decomposition;
            const icu::Normalizer2* nfd = nfdNormalizer();
            if (nfd && u_getCombiningClass(c) == 0 && u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER
                && !nfd->getDecomposition(c, decomposition)) {
                verdict.plain = true;
                const UChar units[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
                UChar folded[4];
                UErrorCode status = U_ZERO_ERROR;
                const int32_t length = u_strFoldCase(folded, 4, units, 2, U_FOLD_CASE_DEFAULT, &status);
                verdict.plainFolded = U_SUCCESS(status) && length == 2 && folded[0] == units[0] && folded[1] == units[1];
            }
        }
        return foldCase ? verdict.plainFolded : verdict.plain;
    }

    // Appends the keys of the clusters of text[start, end), which begin and end on character
    // boundaries, until the key is at least keyLimit long; returns where it stopped.
    qsizetype appendClusters(QStringView text, qsizetype start, qsizetype end, bool foldCase, qsizetype keyLimit)
    {
        const QStringView stretch = text.sliced(start, end - start);
        GraphemeWalker walker(stretch);
        while (!walker.atEnd() && keySize_ < keyLimit) {
            const qsizetype from = walker.position();
            const qsizetype to = walker.next();
            if (to - from == 1) {
                appendUnit(start + from, stretch[from].unicode(), foldCase);
            } else if (to - from == 2 && stretch[from] == u'\r' && stretch[from + 1] == u'\n') {
                // A line feed stays a character of its own after "\r".
                appendUnit(start + from, u'\r', foldCase);
                appendUnit(start + from + 1, u'\n', foldCase);
            } else {
                appendForm(start + from, to - from, canonicalForm(stretch.sliced(from, to - from), foldCase));
            }
        }
        return start + walker.position();
    }

    // Appends the key of a character of one unit.
    void appendUnit(qsizetype textOffset, char16_t unit, bool foldCase)
    {
        const KeyTable& table = KeyTable::instance();
        const KeyTable::Entry& entry = table.entry(unit, foldCase);
        if (entry.kind == KeyTable::oneUnit) {
            reserveKey(1);
            key_[std::size_t(keySize_++)] = entry.key;
        } else if (entry.kind == KeyTable::expands) {
            appendForm(textOffset, 1, std::u16string_view(table.forms(foldCase) + entry.key, entry.length));
        } else {
            appendForm(textOffset, 1, unitForm(unit, foldCase));
        }
    }

    void appendForm(qsizetype textOffset, qsizetype characterSize, std::u16string_view form)
    {
        if (characterSize != 1 || form.size() != 1)
            addSpan(textOffset, characterSize, qsizetype(form.size()));
        reserveKey(qsizetype(form.size()));
        std::copy(form.begin(), form.end(), key_.begin() + keySize_);
        keySize_ += qsizetype(form.size());
    }

    // The key of a one-unit character that is not plain (a lone mark, a pictograph). Texts repeat
    // few of them, so each is worked out once per search.
    const std::u16string& unitForm(char16_t unit, bool foldCase)
    {
        const auto [entry, added] = unitForms_.try_emplace(char32_t(unit) | (foldCase ? 0x10000u : 0u));
        if (added)
            entry->second = canonicalForm(QStringView(&unit, 1), foldCase);
        return entry->second;
    }

    // The key is key_[0, keySize_) (its storage only grows), or the text itself.
    std::vector<char16_t> key_;
    qsizetype keySize_ = 0;
    QStringView keyView_;
    std::vector<Span> spans_;
    std::size_t spanCount_ = 0;
    qsizetype textEnd_ = 0;
    std::unordered_map<char32_t, std::u16string> unitForms_;
    struct PairVerdict {
        char32_t codePoint = 0; // none: no supplementary character is 0
        bool plain = false;
        bool plainFolded = false;
    };
    std::array<PairVerdict, 256> pairVerdicts_{};
};

} // namespace

class PlainSearch::Impl {
public:
    Impl(QStringView needle, bool foldCase, bool fullComparisonOnly)
        : foldCase_(foldCase), fullComparisonOnly_(fullComparisonOnly)
    {
        KeyedText keyed;
        keyed.build(needle, foldCase, -1, fullComparisonOnly);
        needle_ = keyed.key().toString();
        // Knuth-Morris-Pratt failure function: linear search whatever the needle.
        failure_.assign(needle_.size(), 0);
        for (qsizetype i = 1, k = 0; i < needle_.size(); ++i) {
            while (k > 0 && needle_[i] != needle_[k])
                k = failure_[k - 1];
            if (needle_[i] == needle_[k])
                ++k;
            failure_[i] = k;
        }
    }

    bool needleIsEmpty() const { return needle_.isEmpty(); }

    // The text is keyed a chunk at a time, cut where cutting changes no key (see isSafeCut), so that
    // the key never takes memory in proportion to the text. A chunk that ends inside a possible
    // occurrence is followed by one that starts at a cut before that occurrence; occurrences found
    // again there that overlap one already reported are passed over.
    //
    // passedOver(offset) is called each time the search will no longer read the text before
    // offset: a caller may then change that part.
    template <typename Visit, typename PassedOver>
    void forEachMatch(QStringView text, Visit&& visit, PassedOver&& passedOver)
    {
        if (needle_.isEmpty())
            return;
        qsizetype reportedEnd = 0;
        if (fullComparisonOnly_) {
            matchChunk(text, 0, reportedEnd, visit);
            return;
        }
        constexpr qsizetype kChunk = qsizetype(1) << 16;
        qsizetype chunkSize = kChunk;
        qsizetype chunkStart = 0;
        while (chunkStart < text.size()) {
            passedOver(chunkStart);
            qsizetype chunkEnd = std::min(text.size(), chunkStart + chunkSize);
            while (chunkEnd < text.size() && !isSafeCut(text, chunkEnd, foldCase_))
                ++chunkEnd;
            const QStringView chunk = text.sliced(chunkStart, chunkEnd - chunkStart);
            const std::optional<qsizetype> partial = matchChunk(chunk, chunkStart, reportedEnd, visit);
            if (!partial || chunkEnd == text.size())
                return;
            qsizetype next = chunkEnd;
            if (*partial < haystack_.key().size()) {
                // Again from the last cut at or before where the possible occurrence starts; when
                // there is none in this chunk, the chunk grows.
                next = haystack_.textOffsetAtOrBefore(*partial);
                while (next > 0 && !isSafeCut(chunk, next, foldCase_))
                    --next;
                if (next == 0) {
                    chunkSize *= 2;
                    continue;
                }
                next += chunkStart;
            }
            chunkStart = next;
        }
    }

    template <typename Visit>
    void forEachMatch(QStringView text, Visit&& visit)
    {
        forEachMatch(text, std::forward<Visit>(visit), [](qsizetype) {});
    }

    // Reports the occurrences in chunk (text offsets from chunkStart on) that start at or after
    // reportedEnd, and moves reportedEnd to the end of each. Returns where in the chunk's key the
    // longest start of the needle that runs to its end begins (the key's size when none does), or
    // nothing once visit asked to stop.
    template <typename Visit>
    std::optional<qsizetype> matchChunk(QStringView chunk, qsizetype chunkStart, qsizetype& reportedEnd, Visit&& visit)
    {
        haystack_.build(chunk, foldCase_, -1, fullComparisonOnly_);
        const QStringView key = haystack_.key();
        const qsizetype size = key.size();
        const qsizetype length = needle_.size();
        const QChar first = needle_[0];
        std::size_t startCursor = 0;
        std::size_t endCursor = 0;
        qsizetype i = 0;
        qsizetype matched = 0;
        while (i < size) {
            if (matched == 0) {
                // Straight to where the first two units of the needle stand (the first one, for a
                // one-unit needle): the automaton would pass over everything before.
                if (length == 1) {
                    i = key.indexOf(first, i);
                    if (i < 0)
                        return size;
                    matched = 1;
                    ++i;
                } else {
                    const qsizetype found = findPair(key, i, first.unicode(), needle_[1].unicode());
                    if (found < 0)
                        return (key.back() == first && i < size) ? size - 1 : size;
                    matched = 2;
                    i = found + 2;
                }
            } else if (key[i] == needle_[matched]) {
                ++matched;
                ++i;
            } else {
                matched = failure_[matched - 1];
                continue;
            }
            if (matched == length) {
                Match match;
                if (haystack_.boundaryAt(i - length, startCursor, &match.start)
                    && haystack_.boundaryAt(i, endCursor, &match.end) && chunkStart + match.start >= reportedEnd) {
                    match.start += chunkStart;
                    match.end += chunkStart;
                    if (!visit(match))
                        return std::nullopt;
                    reportedEnd = match.end;
                    matched = 0;
                } else {
                    matched = failure_[length - 1];
                }
            }
        }
        return size - matched;
    }

    // Where in key, from `from` on, the unit `first` is followed by `second`; -1 when nowhere.
    static qsizetype findPair(QStringView key, qsizetype from, char16_t first, char16_t second)
    {
        const char16_t* const units = key.utf16();
        const qsizetype size = key.size();
        qsizetype at = from;
        if constexpr (std::endian::native == std::endian::little) {
            // Four places at a time: a lane of x is zero where the units are equal. The lowest lane
            // flagged is a true one; lanes above it may be false, so each is checked.
            constexpr std::uint64_t lanes = 0x0001000100010001ULL;
            const auto zeroLanes = [](std::uint64_t x) { return (x - lanes) & ~x & 0x8000 * lanes; };
            while (at + 5 <= size) {
                std::uint64_t here;
                std::uint64_t next;
                std::memcpy(&here, units + at, sizeof here);
                std::memcpy(&next, units + at + 1, sizeof next);
                const std::uint64_t both = zeroLanes(here ^ (first * lanes)) & zeroLanes(next ^ (second * lanes));
                if (both == 0) {
                    at += 4;
                    continue;
                }
                at += std::countr_zero(both) / 16;
                if (units[at] == first && units[at + 1] == second)
                    return at;
                ++at;
            }
        }
        for (; at + 1 < size; ++at) {
            if (units[at] == first && units[at + 1] == second)
                return at;
        }
        return -1;
    }

    bool isPrefixOf(QStringView text)
    {
        if (needle_.isEmpty())
            return true;
        haystack_.build(text, foldCase_, needle_.size(), fullComparisonOnly_);
        if (!haystack_.key().startsWith(needle_))
            return false;
        std::size_t cursor = 0;
        qsizetype ignored = 0;
        return haystack_.boundaryAt(needle_.size(), cursor, &ignored);
    }

private:
    bool foldCase_;
    bool fullComparisonOnly_;
    QString needle_;
    std::vector<qsizetype> failure_;
    KeyedText haystack_;
};

PlainSearch::PlainSearch(QStringView needle, Qt::CaseSensitivity caseSensitivity, Comparison comparison)
    : impl_(std::make_unique<Impl>(needle, caseSensitivity == Qt::CaseInsensitive, comparison == Comparison::fullOnly))
{
}

PlainSearch::~PlainSearch() = default;

bool PlainSearch::needleIsEmpty() const { return impl_->needleIsEmpty(); }

void PlainSearch::forEachMatch(QStringView text, const std::function<bool(Match)>& visit)
{
    impl_->forEachMatch(text, visit);
}

std::optional<PlainSearch::Match> PlainSearch::firstMatch(QStringView text)
{
    std::optional<Match> found;
    impl_->forEachMatch(text, [&](Match match) {
        found = match;
        return false;
    });
    return found;
}

bool PlainSearch::isPrefixOf(QStringView text) { return impl_->isPrefixOf(text); }

std::optional<QString> PlainSearch::replacedIfFound(QStringView text, QStringView replacement)
{
    QString result;
    bool found = false;
    qsizetype copied = 0;
    impl_->forEachMatch(text, [&](Match match) {
        // Sized once, at the first match: an exact reserve at every match (while the result is
        // still empty, say) would copy the whole text each time.
        if (!found) {
            reserveLarge(result, text.size() - (match.end - match.start) + replacement.size());
            found = true;
        }
        result += text.sliced(copied, match.start - copied);
        result += replacement;
        copied = match.end;
        return true;
    });
    if (!found)
        return std::nullopt;
    result += text.sliced(copied);
    return result;
}

bool PlainSearch::replaceAllInPlace(QString& text, QStringView replacement)
{
    // A shared text is copied anyway: building the result beside it costs no more.
    if (!text.isDetached()) {
        std::optional<QString> replaced = replacedIfFound(text, replacement);
        if (replaced)
            text = std::move(*replaced);
        return replaced.has_value();
    }

    // The output is written over the text from its start; it never passes the end of the
    // occurrence it has reached while each replacement fits in what it replaces. An occurrence is
    // written out only once the search no longer reads that part of the text, so the search always
    // sees the text as given. Where a replacement does not fit, the rest is built beside the text.
    const QStringView source(text);
    QChar* output = nullptr;
    std::optional<QString> grown;
    qsizetype written = 0;
    qsizetype consumed = 0;
    std::vector<Match> pending;
    std::size_t nextPending = 0;
    const auto writeOut = [&](Match match) {
        const qsizetype gap = match.start - consumed;
        if (!grown && written + gap + replacement.size() > match.end) {
            grown.emplace();
            reserveLarge(*grown, written + (source.size() - consumed) + replacement.size());
            grown->append(output, written);
        }
        if (grown) {
            grown->append(source.sliced(consumed, gap));
            grown->append(replacement);
        } else {
            if (gap > 0 && output + written != source.data() + consumed)
                std::char_traits<char16_t>::move(reinterpret_cast<char16_t*>(output + written),
                                                source.utf16() + consumed, std::size_t(gap));
            written += gap;
            std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(output + written), replacement.utf16(),
                                            std::size_t(replacement.size()));
            written += replacement.size();
        }
        consumed = match.end;
    };
    const auto writeOutBefore = [&](qsizetype offset) {
        for (; nextPending < pending.size() && pending[nextPending].end <= offset; ++nextPending)
            writeOut(pending[nextPending]);
        if (nextPending == pending.size()) {
            pending.clear();
            nextPending = 0;
        }
    };
    impl_->forEachMatch(
        source,
        [&](Match match) {
            if (!output)
                output = text.data(); // the text is not shared: its storage stays where it is
            pending.push_back(match);
            return true;
        },
        writeOutBefore);
    if (!output)
        return false;
    writeOutBefore(source.size());
    const QStringView rest = source.sliced(consumed);
    if (grown) {
        grown->append(rest);
        text = std::move(*grown);
    } else {
        if (!rest.isEmpty() && output + written != rest.data())
            std::char_traits<char16_t>::move(reinterpret_cast<char16_t*>(output + written), rest.utf16(),
                                            std::size_t(rest.size()));
        text.truncate(written + rest.size());
    }
    return true;
}

QString PlainSearch::replaceAll(QStringView text, QStringView replacement)
{
    std::optional<QString> replaced = replacedIfFound(text, replacement);
    return replaced ? std::move(*replaced) : text.toString();
}

bool plainContains(QStringView text, QStringView needle, Qt::CaseSensitivity cs)
{
    return PlainSearch(needle, cs).isFoundIn(text);
}

bool plainStartsWith(QStringView text, QStringView needle, Qt::CaseSensitivity cs)
{
    return PlainSearch(needle, cs).isPrefixOf(text);
}

QString plainReplaceAll(QStringView text, QStringView needle, QStringView replacement, Qt::CaseSensitivity cs)
{
    return PlainSearch(needle, cs).replaceAll(text, replacement);
}

QString plainReplaceAll(const QString& text, QStringView needle, QStringView replacement, Qt::CaseSensitivity cs)
{
    std::optional<QString> replaced = PlainSearch(needle, cs).replacedIfFound(text, replacement);
    return replaced ? std::move(*replaced) : text;
}

QString plainReplaceAll(QString&& text, QStringView needle, QStringView replacement, Qt::CaseSensitivity cs)
{
    QString result = std::move(text);
    [[maybe_unused]] const bool found = PlainSearch(needle, cs).replaceAllInPlace(result, replacement);
    return result;
}

} // namespace quillery
