/*
 * Splits text into classified tokens and sentences with ICU break iterators. forEachSegment walks
 * the boundaries an iterator finds and hands each span to a callback. The token methods pass each
 * span to classify, which scans for a letter or digit before falling back to
 * classOfFirstCharacter. Along the way they carry whether the previous token was whitespace, so
 * that ASCII quotes open or close. Impl creates each iterator on first use and keeps it, and
 * forEachSegment rebinds it to each new text, so one tokenizer serves a whole run.
 */
#include "text/LexicalTokenizer.h"

#include "text/CharacterSets.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>

namespace quillery {

namespace {

LexicalClass classOfFirstCharacter(char32_t c, bool afterWhitespace)
{
    if (isRegexWhitespace(c)) // the White_Space property
        return LexicalClass::Whitespace;
    // Tested before the category switch, since these three are Po and would otherwise fall to
    // Punctuation.
    if (c == u'.' || c == u'!' || c == u'?')
        return LexicalClass::SentenceTerminator;
    // ASCII quotes have no direction of their own (Po), so their position decides: after a blank
    // or at the start a quote opens, after a word it closes.
    if (c == u'"' || c == u'\'')
        return afterWhitespace ? LexicalClass::OpenQuote : LexicalClass::CloseQuote;
    switch (u_charType(UChar32(c))) {
    case U_DASH_PUNCTUATION:
        return LexicalClass::Dash;
    case U_START_PUNCTUATION:
        return LexicalClass::OpenParenthesis;
    case U_END_PUNCTUATION:
        return LexicalClass::CloseParenthesis;
    case U_INITIAL_PUNCTUATION:
        return LexicalClass::OpenQuote;
    case U_FINAL_PUNCTUATION:
        return LexicalClass::CloseQuote;
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
        return LexicalClass::Punctuation;
    default:
        return LexicalClass::Other;
    }
}

LexicalClass classify(QStringView segment, bool afterWhitespace)
{
    bool hasDigit = false;
    const qsizetype size = segment.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = segment[i].unicode();
        if (c < 0x80) {
            // ORing with 0x20 folds ASCII upper case onto lower: 'Q' (0x51) becomes 0x71, 'q'.
            // Non-letters land outside a..z, e.g. '@' (0x40) becomes 0x60 and '[' (0x5B) becomes
            // 0x7B.
            if ((c | 0x20) >= u'a' && (c | 0x20) <= u'z')
                return LexicalClass::Word;
            hasDigit = hasDigit || (c >= u'0' && c <= u'9');
            ++i;
        } else {
            // A high surrogate without a following low surrogate is looked up as a unit of its
            // own.
            if (QChar::isHighSurrogate(c) && i + 1 < size && segment[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), segment[i + 1].unicode());
                i += 2;
            } else {
                ++i;
            }
            // Any Alphabetic scalar ends the scan at once, so "3rd" is a Word even though its
            // digit came first.
            if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
                return LexicalClass::Word;
            hasDigit = hasDigit || isDecimalDigit(c);
        }
    }
    // Reached only when no scalar was Alphabetic.
    if (hasDigit)
        return LexicalClass::Number;
    if (size == 0)
        return LexicalClass::Other;
    // The first scalar, surrogate pair or not.
    const char16_t unit = segment[0].unicode();
    const char32_t first = QChar::isHighSurrogate(unit) && size > 1 && segment[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(unit, segment[1].unicode())
                               : unit;
    return classOfFirstCharacter(first, afterWhitespace);
}

// Walks the segments between the boundaries that iterator finds in text and calls
// visit(start, end, ruleStatus), which returns false to stop. Without an iterator, or past what
// ICU can index, the rest is one segment with the status UBRK_WORD_NONE.
template <typename Visit>
void forEachSegment(icu::BreakIterator* iterator, QStringView text, Visit&& visit)
{
    // ICU indexes with int32_t, so only the first INT32_MAX units are handed to it.
    const qsizetype indexable = std::min<qsizetype>(text.size(), INT32_MAX);
    qsizetype done = 0;
    if (iterator != nullptr && indexable > 0) {
        UErrorCode status = U_ZERO_ERROR;
        UText utext = UTEXT_INITIALIZER;
        utext_openUChars(&utext, reinterpret_cast<const UChar*>(text.utf16()), indexable, &status);
        iterator->setText(&utext, status);
        if (U_SUCCESS(status)) {
            int32_t start = iterator->first();
            bool going = true;
            for (int32_t end = iterator->next(); going && end != icu::BreakIterator::DONE;
                 start = end, end = iterator->next())
                going = visit(qsizetype(start), qsizetype(end), iterator->getRuleStatus());
            // When a visitor stopped the walk, done becomes the full size so the fallback segment
            // below is skipped. When ICU finished, done is the indexable length, and any unindexed
            // rest is left for the fallback.
            done = going ? indexable : text.size();
        }
        utext_close(&utext);
    }
    // Also covers a missing iterator or a failed setText: done stays 0, and the whole text becomes
    // one segment.
    if (done < text.size())
        visit(done, text.size(), int32_t(UBRK_WORD_NONE));
}

} // namespace

const char* lexicalClassName(LexicalClass lexicalClass)
{
    // Other falls out of the switch to the shared return, so a value matching no enumerator also
    // gets "Other".
    switch (lexicalClass) {
    case LexicalClass::Word:
        return "Word";
    case LexicalClass::Number:
        return "Number";
    case LexicalClass::Whitespace:
        return "Whitespace";
    case LexicalClass::SentenceTerminator:
        return "SentenceTerminator";
    case LexicalClass::Dash:
        return "Dash";
    case LexicalClass::OpenParenthesis:
        return "OpenParenthesis";
    case LexicalClass::CloseParenthesis:
        return "CloseParenthesis";
    case LexicalClass::OpenQuote:
        return "OpenQuote";
    case LexicalClass::CloseQuote:
        return "CloseQuote";
    case LexicalClass::Punctuation:
        return "Punctuation";
    case LexicalClass::Other:
        break;
    }
    return "Other";
}

class LexicalTokenizer::Impl {
public:
    icu::BreakIterator* words()
    {
        // Created lazily, so a tokenizer used only for sentences never loads the word rules. A
        // failed creation is retried on the next call, and meanwhile nullptr makes forEachSegment
        // treat the text as one segment.
        if (!words_) {
            UErrorCode status = U_ZERO_ERROR;
            words_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                words_.reset();
        }
        return words_.get();
    }

    icu::BreakIterator* sentences()
    {
        if (!sentences_) {
            UErrorCode status = U_ZERO_ERROR;
            sentences_.reset(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                sentences_.reset();
        }
        return sentences_.get();
    }

private:
    std::unique_ptr<icu::BreakIterator> words_;
    std::unique_ptr<icu::BreakIterator> sentences_;
};

LexicalTokenizer::LexicalTokenizer() : impl_(std::make_unique<Impl>()) {}

LexicalTokenizer::~LexicalTokenizer() = default;

void LexicalTokenizer::forEachToken(QStringView text, const std::function<void(const LexicalToken&)>& visit)
{
    bool afterWhitespace = true; // the start of the text opens a quote like a blank does
    // The rule status is ignored here: every segment, word or not, becomes a token.
    forEachSegment(impl_->words(), text, [&](qsizetype start, qsizetype end, int32_t) {
        const QStringView segment = text.sliced(start, end - start);
        const LexicalToken token{classify(segment, afterWhitespace), start, end, segment};
        // Only a Whitespace token makes the next ASCII quote open; in (\"x\" the quote follows an
        // OpenParenthesis, so it closes.
        afterWhitespace = token.lexicalClass == LexicalClass::Whitespace;
        visit(token);
        return true;
    });
}

std::vector<LexicalToken> LexicalTokenizer::tokens(QStringView text)
{
    std::vector<LexicalToken> tokens;
    forEachToken(text, [&](const LexicalToken& token) { tokens.push_back(token); });
    return tokens;
}

void LexicalTokenizer::forEachSentence(QStringView text, const std::function<void(QStringView)>& visit)
{
    forEachSegment(impl_->sentences(), text,
                   [&](qsizetype start, qsizetype end, int32_t) {
                       visit(text.sliced(start, end - start));
                       return true;
                   });
}

std::optional<LexicalToken> LexicalTokenizer::firstWord(QStringView text)
{
    std::optional<LexicalToken> found;
    bool afterWhitespace = true;
    forEachSegment(impl_->words(), text, [&](qsizetype start, qsizetype end, int32_t status) {
        const QStringView segment = text.sliced(start, end - start);
        // Every segment is classified, not just words, so afterWhitespace tracks the text as in
        // forEachToken and the found word gets the same class.
        const LexicalClass lexicalClass = classify(segment, afterWhitespace);
        afterWhitespace = lexicalClass == LexicalClass::Whitespace;
        // ICU gives words, numbers, kana and ideographs rule statuses at or above
        // UBRK_WORD_NONE_LIMIT; blanks and punctuation fall below it.
        if (status >= UBRK_WORD_NONE_LIMIT)
            found = LexicalToken{lexicalClass, start, end, segment};
        // Returning false once a word is found stops the walk, so nothing after the first word is
        // classified.
        return !found;
    });
    return found;
}

} // namespace quillery
