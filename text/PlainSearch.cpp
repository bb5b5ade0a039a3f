#include "text/PlainSearch.h"

#include "base/LargeBuffers.h"
#include "text/Graphemes.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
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

// The key of a one-unit character that forms a character (cluster) of its own whatever stands
// around it, is its own key or folds to one such unit, and cannot be part of a longer cluster:
// nearly all of ordinary text. Between two such units there is always a character boundary, so a
// run of them keys unit by unit without the cluster walk, and the walk is needed only around the
// others. Computed once for the whole Basic Multilingual Plane.
class SimpleUnits {
public:
    static const SimpleUnits& instance()
    {
        static const SimpleUnits units;
        return units;
    }

    // Whether unit is simple; *key gets its key (case-folded when asked).
    bool keyOf(char16_t unit, bool foldCase, char16_t* key) const
    {
        if (unit < 0x80) {
            *key = (foldCase && unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
            return true;
        }
        const Entry& entry = entries_[unit];
        if (!(foldCase ? entry.simpleFolded : entry.simple))
            return false;
        *key = foldCase ? entry.foldedKey : unit;
        return true;
    }

    bool isSimple(char16_t unit, bool foldCase) const
    {
        char16_t ignored;
        return keyOf(unit, foldCase, &ignored);
    }

private:
    struct Entry {
        char16_t foldedKey = 0;
        bool simple = false;
        bool simpleFolded = false;
    };

    SimpleUnits() : entries_(0x10000)
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (!nfd || U_FAILURE(status))
            return; // nothing is simple: every search takes the full path
        icu::UnicodeString decomposition;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c) || u_getCombiningClass(c) != 0
                || u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || nfd->getDecomposition(c, decomposition))
                continue;
            const int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
            if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL && kind != U_GCB_CR && kind != U_GCB_LF)
                continue;
            Entry& entry = entries_[c];
            entry.simple = true;
            // The canonical caseless form of a simple character, when it is one unit that does not
            // decompose.
            const UChar unit = UChar(c);
            UChar folded[4];
            status = U_ZERO_ERROR;
            const int32_t length = u_strFoldCase(folded, 4, &unit, 1, U_FOLD_CASE_DEFAULT, &status);
            if (U_SUCCESS(status) && length == 1 && !QChar::isSurrogate(folded[0])
                && !nfd->getDecomposition(folded[0], decomposition)) {
                entry.simpleFolded = true;
                entry.foldedKey = char16_t(folded[0]);
            }
        }
    }

    std::vector<Entry> entries_;
};

// Whether text can be cut at offset without changing any character or key: between two simple
// units. Keys of the pieces between such cuts, put together, are the key of the whole.
bool isSafeCut(QStringView text, qsizetype offset, bool foldCase)
{
    const SimpleUnits& simple = SimpleUnits::instance();
    return offset > 0 && offset < text.size() && simple.isSimple(text[offset - 1].unicode(), foldCase)
        && simple.isSimple(text[offset].unicode(), foldCase);
}

// A text in the form that searches compare (canonical decomposition, case-folded when asked),
// built cluster by cluster, with the way back to the text's offsets.
//
// Pieces tile the key and the text in order. In a one-to-one piece each key unit stands for one
// text unit and every offset is a character boundary (a run of one-unit characters whose form is
// one unit, which covers nearly all of ordinary text). Any other piece is one character; only its
// two ends are boundaries.
class KeyedText {
public:
    struct Piece {
        qsizetype textStart;
        qsizetype keyStart;
        bool oneToOne;
    };

    // Builds the key of text; with stopAtKeyLength >= 0, stops after the first character that
    // makes the key at least that long. With fullComparisonOnly, walks every cluster (the reference
    // the fast path is tested against).
    void build(QStringView text, bool foldCase, qsizetype stopAtKeyLength = -1, bool fullComparisonOnly = false)
    {
        key_.clear();
        pieces_.clear();
        const SimpleUnits& simple = SimpleUnits::instance();
        const qsizetype size = text.size();
        qsizetype simpleEnd = 0;
        if (!fullComparisonOnly) {
            while (simpleEnd < size && simple.isSimple(text[simpleEnd].unicode(), foldCase))
                ++simpleEnd;
        }
        if (simpleEnd == size && !foldCase) {
            // Every unit is its own key: the text is the key, without a copy.
            keyView_ = text;
            if (size > 0)
                pieces_.push_back({0, 0, true});
            textEnd_ = size;
            return;
        }

        // Room for a key a little longer than the text (decomposed letters grow) and for a piece
        // every dozen units or so, so that mostly-Latin text rarely reallocates.
        const qsizetype expected = stopAtKeyLength >= 0 ? stopAtKeyLength : size;
        reserveLarge(key_, expected + expected / 8 + 8);
        reserveLarge(pieces_, expected / 16 + 1);
        const auto stopped = [&] { return stopAtKeyLength >= 0 && qsizetype(key_.size()) >= stopAtKeyLength; };
        qsizetype position = 0;
        while (position < size && !stopped()) {
            if (fullComparisonOnly) {
                position = appendClusters(text, 0, size, foldCase, stopAtKeyLength);
                break;
            }
            // A run of simple units, but for its last one when something else follows: that one
            // may begin a cluster with it (a letter and its accent).
            qsizetype runEnd = position;
            while (runEnd < size && simple.isSimple(text[runEnd].unicode(), foldCase))
                ++runEnd;
            if (runEnd < size && runEnd > position)
                --runEnd;
            position = appendSimpleRun(text, position, runEnd, foldCase, stopAtKeyLength);
            if (position < runEnd || position == size)
                break;
            // The rest walks cluster by cluster up to the next place with simple units on both
            // sides, a character boundary where the walk can stop without changing any cluster.
            qsizetype stretchEnd = position + 1;
            while (stretchEnd < size
                   && !(simple.isSimple(text[stretchEnd - 1].unicode(), foldCase)
                        && simple.isSimple(text[stretchEnd].unicode(), foldCase)))
                ++stretchEnd;
            position = appendClusters(text, position, stretchEnd, foldCase, stopAtKeyLength);
        }
        keyView_ = QStringView(key_.data(), qsizetype(key_.size()));
        textEnd_ = position;
    }

    QStringView key() const { return keyView_; }

    // The text offset of the key offset, or of the start of the character it lies inside.
    qsizetype textOffsetAtOrBefore(qsizetype keyOffset) const
    {
        if (keyOffset >= keyView_.size())
            return textEnd_;
        const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), keyOffset,
                                            [](qsizetype offset, const Piece& piece) { return offset < piece.keyStart; });
        const Piece& piece = *(after - 1);
        return piece.textStart + (piece.oneToOne ? keyOffset - piece.keyStart : 0);
    }

    // Whether the key offset is a character boundary; *textOffset gets the offset in the text.
    // Calls with one cursor must come in non-decreasing order of keyOffset.
    bool boundaryAt(qsizetype keyOffset, std::size_t& cursor, qsizetype* textOffset) const
    {
        if (keyOffset >= keyView_.size()) {
            *textOffset = textEnd_;
            return keyOffset == keyView_.size();
        }
        while (cursor + 1 < pieces_.size() && pieces_[cursor + 1].keyStart <= keyOffset)
            ++cursor;
        const Piece& piece = pieces_[cursor];
        if (keyOffset == piece.keyStart || piece.oneToOne) {
            *textOffset = piece.textStart + (keyOffset - piece.keyStart);
            return true;
        }
        return false;
    }

private:
    // Appends the keys of the simple units text[start, end), stopping early once the key is long
    // enough; returns where it stopped.
    qsizetype appendSimpleRun(QStringView text, qsizetype start, qsizetype end, bool foldCase, qsizetype stopAtKeyLength)
    {
        if (stopAtKeyLength >= 0)
            end = std::min(end, start + std::max<qsizetype>(0, stopAtKeyLength - qsizetype(key_.size())));
        if (start == end)
            return start;
        if (pieces_.empty() || !pieces_.back().oneToOne)
            pieces_.push_back({start, qsizetype(key_.size()), true});
        const SimpleUnits& simple = SimpleUnits::instance();
        const std::size_t keyStart = key_.size();
        key_.resize(keyStart + std::size_t(end - start));
        char16_t* out = key_.data() + keyStart;
        for (qsizetype i = start; i < end; ++i)
            simple.keyOf(text[i].unicode(), foldCase, out++);
        return end;
    }

    // Appends the keys of the clusters of text[start, end), which begin and end on character
    // boundaries; returns where it stopped.
    qsizetype appendClusters(QStringView text, qsizetype start, qsizetype end, bool foldCase, qsizetype stopAtKeyLength)
    {
        const QStringView stretch = text.sliced(start, end - start);
        GraphemeWalker walker(stretch);
        while (!walker.atEnd() && (stopAtKeyLength < 0 || qsizetype(key_.size()) < stopAtKeyLength)) {
            const qsizetype from = walker.position();
            const qsizetype to = walker.next();
            if (to - from == 1) {
                appendUnit(start + from, stretch[from].unicode(), foldCase);
            } else if (to - from == 2 && stretch[from] == u'\r' && stretch[from + 1] == u'\n') {
                // A line feed stays a character of its own after "\r".
                appendUnit(start + from, u'\r', foldCase);
                appendUnit(start + from + 1, u'\n', foldCase);
            } else {
                appendCharacter(start + from, stretch.sliced(from, to - from), foldCase);
            }
        }
        return start + walker.position();
    }

    void appendUnit(qsizetype textOffset, char16_t unit, bool foldCase)
    {
        char16_t keyUnit = unit;
        if (unit < 0x80) {
            if (foldCase && unit >= u'A' && unit <= u'Z')
                keyUnit = char16_t(unit + 32);
        } else if (const UnitKey& known = unitKey(unit, foldCase); known.oneUnit) {
            keyUnit = known.form.front();
        } else {
            appendForm(textOffset, 1, known.form);
            return;
        }
        if (pieces_.empty() || !pieces_.back().oneToOne)
            pieces_.push_back({textOffset, qsizetype(key_.size()), true});
        key_.push_back(keyUnit);
    }

    void appendCharacter(qsizetype textOffset, QStringView character, bool foldCase)
    {
        appendForm(textOffset, character.size(), formOf(character, foldCase));
    }

    void appendForm(qsizetype textOffset, qsizetype characterSize, const std::u16string& form)
    {
        pieces_.push_back({textOffset, qsizetype(key_.size()), characterSize == 1 && form.size() == 1});
        key_.append(form);
    }

    // The key of a non-ASCII one-unit character: one unit that stands for it one to one, or else a
    // character of its own. Ordinary text repeats few of them (its accented letters, say), so each
    // is worked out once per search.
    struct UnitKey {
        std::u16string form;
        bool oneUnit = false;
    };
    const UnitKey& unitKey(char16_t unit, bool foldCase)
    {
        const auto [entry, added] = unitKeys_.try_emplace(char32_t(unit) | (foldCase ? 0x10000u : 0u));
        if (added) {
            if (const std::optional<char16_t> simple = singleUnitKey(unit, foldCase))
                entry->second = {std::u16string(1, *simple), true};
            else
                entry->second = {formOf(QStringView(&unit, 1), foldCase), false};
        }
        return entry->second;
    }

    // The canonical (and, when asked, caseless) form of one character.
    static std::u16string formOf(QStringView character, bool foldCase)
    {
        const icu::Normalizer2* nfd = nfdNormalizer();
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(character.utf16()),
                                        int32_t(character.size()));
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

    // The key of a non-ASCII one-unit character when it is one unit too and can be had cheaply.
    std::optional<char16_t> singleUnitKey(char16_t unit, bool foldCase)
    {
        if (unit < 0xC0) {
            // Nothing below U+00C0 decomposes; the micro sign is the one to fold there.
            return (foldCase && unit == 0xB5) ? char16_t(0x3BC) : unit;
        }
        if (QChar::isSurrogate(unit))
            return std::nullopt;
        const icu::Normalizer2* nfd = nfdNormalizer();
        if (!nfd || nfd->getDecomposition(unit, scratch_))
            return std::nullopt;
        if (!foldCase)
            return unit;
        UChar folded[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(folded, 4, reinterpret_cast<const UChar*>(&unit), 1, U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status) || length != 1 || QChar::isSurrogate(folded[0]) || nfd->getDecomposition(folded[0], scratch_))
            return std::nullopt;
        return char16_t(folded[0]);
    }

    std::u16string key_;
    QStringView keyView_;
    std::vector<Piece> pieces_;
    qsizetype textEnd_ = 0;
    icu::UnicodeString scratch_;
    std::unordered_map<char32_t, UnitKey> unitKeys_;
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
                i = key.indexOf(first, i);
                if (i < 0)
                    return size;
                matched = 1;
                ++i;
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
