#include "text/PlainSearch.h"

#include "text/Graphemes.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <string>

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
    // makes the key at least that long.
    void build(QStringView text, bool foldCase, qsizetype stopAtKeyLength = -1)
    {
        // Room for a key a little longer than the text (decomposed letters grow) and for a piece
        // every few dozen units, so that mostly-Latin text rarely reallocates.
        const qsizetype expected = stopAtKeyLength >= 0 ? stopAtKeyLength : text.size();
        key_.clear();
        key_.reserve(std::size_t(expected + expected / 8 + 8));
        pieces_.clear();
        pieces_.reserve(std::size_t(expected / 32 + 1));
        GraphemeWalker walker(text);
        while (!walker.atEnd() && (stopAtKeyLength < 0 || qsizetype(key_.size()) < stopAtKeyLength)) {
            const qsizetype start = walker.position();
            const qsizetype end = walker.next();
            if (end - start == 1) {
                appendUnit(start, text[start].unicode(), foldCase);
            } else if (end - start == 2 && text[start] == u'\r' && text[start + 1] == u'\n') {
                // A line feed stays a character of its own after "\r".
                appendUnit(start, u'\r', foldCase);
                appendUnit(start + 1, u'\n', foldCase);
            } else {
                appendCharacter(start, text.sliced(start, end - start), foldCase);
            }
        }
        textEnd_ = walker.position();
    }

    QStringView key() const { return QStringView(key_.data(), qsizetype(key_.size())); }

    // Whether the key offset is a character boundary; *textOffset gets the offset in the text.
    // Calls with one cursor must come in non-decreasing order of keyOffset.
    bool boundaryAt(qsizetype keyOffset, std::size_t& cursor, qsizetype* textOffset) const
    {
        if (keyOffset >= qsizetype(key_.size())) {
            *textOffset = textEnd_;
            return keyOffset == qsizetype(key_.size());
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
    void appendUnit(qsizetype textOffset, char16_t unit, bool foldCase)
    {
        char16_t keyUnit = unit;
        if (unit < 0x80) {
            if (foldCase && unit >= u'A' && unit <= u'Z')
                keyUnit = char16_t(unit + 32);
        } else if (const std::optional<char16_t> simple = singleUnitKey(unit, foldCase)) {
            keyUnit = *simple;
        } else {
            appendCharacter(textOffset, QStringView(&unit, 1), foldCase);
            return;
        }
        if (pieces_.empty() || !pieces_.back().oneToOne)
            pieces_.push_back({textOffset, qsizetype(key_.size()), true});
        key_.push_back(keyUnit);
    }

    void appendCharacter(qsizetype textOffset, QStringView character, bool foldCase)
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
        pieces_.push_back({textOffset, qsizetype(key_.size()), false});
        key_.append(reinterpret_cast<const char16_t*>(form.getBuffer()), std::size_t(form.length()));
        if (character.size() == 1 && form.length() == 1)
            pieces_.back().oneToOne = true;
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
    std::vector<Piece> pieces_;
    qsizetype textEnd_ = 0;
    icu::UnicodeString scratch_;
};

} // namespace

class PlainSearch::Impl {
public:
    Impl(QStringView needle, bool foldCase) : foldCase_(foldCase)
    {
        KeyedText keyed;
        keyed.build(needle, foldCase);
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

    template <typename Visit>
    void forEachMatch(QStringView text, Visit&& visit)
    {
        if (needle_.isEmpty())
            return;
        haystack_.build(text, foldCase_);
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
                    return;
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
                    && haystack_.boundaryAt(i, endCursor, &match.end)) {
                    if (!visit(match))
                        return;
                    matched = 0;
                } else {
                    matched = failure_[length - 1];
                }
            }
        }
    }

    bool isPrefixOf(QStringView text)
    {
        if (needle_.isEmpty())
            return true;
        haystack_.build(text, foldCase_, needle_.size());
        if (!haystack_.key().startsWith(needle_))
            return false;
        std::size_t cursor = 0;
        qsizetype ignored = 0;
        return haystack_.boundaryAt(needle_.size(), cursor, &ignored);
    }

private:
    bool foldCase_;
    QString needle_;
    std::vector<qsizetype> failure_;
    KeyedText haystack_;
};

PlainSearch::PlainSearch(QStringView needle, Qt::CaseSensitivity caseSensitivity)
    : impl_(std::make_unique<Impl>(needle, caseSensitivity == Qt::CaseInsensitive))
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

QString PlainSearch::replaceAll(QStringView text, QStringView replacement)
{
    QString result;
    qsizetype copied = 0;
    impl_->forEachMatch(text, [&](Match match) {
        if (result.isEmpty())
            result.reserve(text.size());
        result += text.sliced(copied, match.start - copied);
        result += replacement;
        copied = match.end;
        return true;
    });
    if (copied == 0)
        return text.toString();
    result += text.sliced(copied);
    return result;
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

} // namespace quillery
