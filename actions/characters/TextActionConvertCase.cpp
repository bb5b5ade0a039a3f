#include "actions/characters/TextActionConvertCase.h"

#include "base/Environment.h"
#include "base/ParallelWork.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/CanonicalKey.h"
#include "text/CaseMapping.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"
#include "text/LexicalTokenizer.h"
#include "text/CharacterRemoval.h"
#include "text/LinePieces.h"
#include "text/Lines.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <QHash>
#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace quillery {

QStringView label(ConvertCaseType type)
{
    switch (type) {
    case ConvertCaseType::original: return u"Original";
    case ConvertCaseType::upperCase: return u"Upper Case";
    case ConvertCaseType::lowerCase: return u"Lower Case";
    case ConvertCaseType::capitalizeWords: return u"Capitalize Each Word";
    case ConvertCaseType::titleCase: return u"Title Case";
    case ConvertCaseType::sentenceCase: return u"Sentence Case";
    case ConvertCaseType::camelCase: return u"Camel Case";
    case ConvertCaseType::pascalCase: return u"Pascal Case";
    case ConvertCaseType::camelCaseToNormal: return u"Camel Case to Normal";
    case ConvertCaseType::camelCaseToSnakeCase: return u"Camel Case To Snake Case";
    case ConvertCaseType::randomcase: return u"Random Case";
    case ConvertCaseType::alternatingCase: return u"aLtErNaTiNg CAsE";
    }
    return {};
}

namespace {

// Words are compared lower-cased, canonically equivalent forms being equal.
QString wordKey(QStringView word) { return canonicalKey(lowerCased(word)); }

const QSet<QString>& smallWordKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const char16_t* word : {u"a", u"an", u"if", u"the", u"from", u"with", u"of", u"in", u"to", u"at", u"by",
                                     u"for", u"on", u"and", u"or", u"but", u"en", u"via"})
            set.insert(QString::fromUtf16(word));
        return set;
    }();
    return keys;
}

// Key → the word as titles write it.
const QHash<QString, QString>& fixedWords()
{
    static const QHash<QString, QString> words = [] {
        QHash<QString, QString> map;
        for (const char16_t* word : {u"That", u"Out", u"iPhone", u"iPad", u"visionOS", u"macOS", u"EU", u"Q&A", u"OS",
                                     u"US", u"Uk", u"USA", u"NBA", u"FBI", u"US"}) {
            const QString written = QString::fromUtf16(word);
            map.insert(wordKey(written), written);
        }
        return map;
    }();
    return words;
}

// The custom case-word list as title case reads it: the line breaks dropped, split at every ",",
// each entry trimmed of blanks. A later entry wins over an earlier one with the same key.
QHash<QString, QString> customWords(const QString& list)
{
    QHash<QString, QString> words;
    const QString joined = removeLineBreaks(list);
    for (QStringView entry : QStringView(joined).split(u',')) {
        const QStringView word = trimScalars(entry, isWhitespace);
        if (!word.isEmpty())
            words.insert(wordKey(word), word.toString());
    }
    return words;
}

bool isCountedInTitle(LexicalClass lexicalClass)
{
    switch (lexicalClass) {
    case LexicalClass::Punctuation:
    case LexicalClass::Dash:
    case LexicalClass::Other:
    case LexicalClass::OpenQuote:
    case LexicalClass::Whitespace:
    case LexicalClass::OpenParenthesis:
        return false;
    default:
        return true;
    }
}

class TitleCaser {
public:
    explicit TitleCaser(const QString& customWordList) : customWords_(customWords(customWordList)) {}

    // atTextStart: text begins the whole text, whose first character a colon's rule raises.
    QString titleCased(QStringView text, bool atTextStart = true)
    {
        LineJoiner joined(text.size());
        // A line is title-cased by itself: one that repeats the line before it repeats its output,
        // which is not made again (a repeated short text has a great many of them).
        QStringView previousLine;
        QString previousOut;
        bool hasPrevious = false;
        forEachLine(text, [&](QStringView line) {
            if (hasPrevious && line == previousLine) {
                joined.append(previousOut);
                return;
            }
            const QString capitalizedLine = capitalized(line);
            const QStringView trimmed = trimScalars(capitalizedLine, isWhitespace);
            QString out;
            out.reserve(trimmed.size());
            sentenceTokenizer_.forEachSentence(trimmed,
                                               [&](QStringView sentence) { appendTitleCasedSentence(out, sentence); });
            joined.append(out);
            previousLine = line;
            previousOut = std::move(out);
            hasPrevious = true;
        });
        QString result = fixUps(joined.take());
        if (result.contains(u':'))
            result = capitalizedAfterColons(result, atTextStart);
        return result;
    }

private:
    // The tokens are walked with one held back, whose case may depend on the next being a dash: no
    // list of them is made, which for a long sentence would take many times its text.
    void appendTitleCasedSentence(QString& out, QStringView sentence)
    {
        int counted = 0;
        const auto append = [&](const LexicalToken& token, bool nextIsDash) {
            if (isCountedInTitle(token.lexicalClass))
                ++counted;
            if (token.lexicalClass == LexicalClass::Whitespace) {
                out += token.text; // no list holds a blank: a blank stays as it is
                return;
            }
            const QString key = wordKey(token.text);
            if (const auto custom = customWords_.constFind(key); custom != customWords_.constEnd()) {
                out += *custom;
            } else if (counted == 1 || nextIsDash) {
                out += capitalized(token.text);
            } else if (const auto fixed = fixedWords().constFind(key); fixed != fixedWords().constEnd()) {
                out += *fixed;
            } else if (smallWordKeys().contains(key)) {
                out += lowerCased(token.text);
            } else {
                out += capitalized(token.text);
            }
        };
        std::optional<LexicalToken> held;
        tokenizer_.forEachToken(sentence, [&](const LexicalToken& token) {
            if (held)
                append(*held, token.lexicalClass == LexicalClass::Dash);
            held = token;
        });
        if (held)
            append(*held, false);
    }

    // Contractions, possessives and "Q&A" as they are written, whatever case the words before gave.
    QString fixUps(QString text)
    {
        static constexpr std::array<QStringView, 5> kFixed{u"\u2019s", u"'s", u"Q&A", u"n't", u"n\u2019t"};
        for (QStringView fixed : kFixed) {
            PlainSearch search(fixed, Qt::CaseInsensitive);
            if (search.isFoundIn(text))
                text = search.replaceAll(text, fixed);
        }
        return text;
    }

    // The first character after each colon that is not a blank (U+0020) raised, and so the first
    // such character of the text when it starts the whole text.
    static QString capitalizedAfterColons(const QString& text, bool atTextStart)
    {
        QString out;
        out.reserve(text.size());
        bool first = true;
        for (QStringView piece : QStringView(text).split(u':')) {
            if (!first)
                out += u':';
            qsizetype start = 0;
            while (start < piece.size() && piece[start] == u' ')
                ++start;
            out += piece.first(start);
            if (first && !atTextStart)
                out += piece.sliced(start);
            else
                out += capitalizeFirst(piece.sliced(start));
            first = false;
        }
        return out;
    }

    // Sentences and their tokens come from two tokenizers, as a visitor may not call back into the
    // tokenizer that calls it.
    LexicalTokenizer sentenceTokenizer_;
    LexicalTokenizer tokenizer_;
    QHash<QString, QString> customWords_;
};

// Raises the first character of every sentence of a line, leaving everything else as it is.
QString sentenceCasedLine(LexicalTokenizer& tokenizer, QStringView line)
{
    QString out;
    out.reserve(line.size());
    LexicalClass previousClass = LexicalClass::Other;
    QStringView previousText;
    tokenizer.forEachToken(line, [&](const LexicalToken& token) {
        const bool afterTerminator = previousClass == LexicalClass::SentenceTerminator || previousText.endsWith(u'.')
                                     || previousText.endsWith(u'!') || previousText.endsWith(u'?');
        if (afterTerminator)
            out += capitalizeFirst(token.text);
        else
            out += token.text;
        if (token.lexicalClass != LexicalClass::Whitespace) {
            previousClass = token.lexicalClass;
            previousText = token.text;
        }
    });
    if (const std::optional<LexicalToken> word = tokenizer.firstWord(out)) {
        const QString raised = capitalizeFirst(word->text);
        if (raised != word->text)
            out.replace(word->start, word->end - word->start, raised);
    }
    return out;
}

QString lowerCaseFirst(QStringView text)
{
    GraphemeWalker walker(text);
    const qsizetype end = walker.next();
    QString out = lowerCased(text.first(end));
    out += text.sliced(end);
    return out;
}

// The pieces between characters that are not letters, marks or numbers, run together, each
// raised at its first character; with lowerFirst the first piece is lowered there instead.
QString camelCasedLine(QStringView line, bool lowerFirst)
{
    QString out;
    out.reserve(line.size());
    bool firstPiece = true;
    qsizetype pieceStart = 0;
    const auto appendPiece = [&](qsizetype end) {
        const QStringView piece = line.sliced(pieceStart, end - pieceStart);
        if (!piece.isEmpty())
            out += firstPiece && lowerFirst ? lowerCaseFirst(piece) : capitalizeFirst(piece);
        firstPiece = false;
    };
    forEachScalar(line, [&](char32_t c, qsizetype start, qsizetype end) {
        if (!isAlphanumeric(c)) {
            appendPiece(start);
            pieceStart = end;
        }
    });
    appendPiece(line.size());
    return out;
}

template <typename PerLine>
QString mapLines(QStringView text, PerLine&& perLine)
{
    LineJoiner joined(text.size());
    forEachLine(text, [&](QStringView line) { joined.append(perLine(line)); });
    return joined.take();
}

// "myVariableName2" → "my variable name 2", "XMLParser" → "xml parser"; with "_" for snake case.
// No pattern reaches over a line feed, so one pass over the whole text is the same as one per line.
QString camelCaseSplit(const QString& text, bool snake, const RunContext& context)
{
    struct Step {
        std::optional<UserRegex> regex;
        ReplacementTemplate blank;
        ReplacementTemplate underscore;
    };
    static const std::array<Step, 3> steps = [] {
        const auto step = [](const char16_t* pattern) {
            std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf16(pattern), 0);
            const int32_t groups = regex ? regex->groupCount() : 0;
            return Step{std::move(regex), ReplacementTemplate(u"$1 $2", groups), ReplacementTemplate(u"$1_$2", groups)};
        };
        return std::array<Step, 3>{step(u"([A-Z]+)([A-Z][a-z]|[0-9])"), step(u"([a-z])([A-Z]|[0-9])"),
                                   step(u"([0-9])([A-Z])")};
    }();
    QString result = text;
    for (const Step& step : steps) {
        if (!step.regex)
            continue;
        // Of its own: a step's log is gone before the next step runs.
        WorkingMemoryAllowance memory;
        OutputGrowthAllowance growth(result.size(), context.outputLimit());
        const UserRegex::Outcome outcome = replaceAllMatchesInPlace(
            *step.regex, result, snake ? step.underscore : step.blank, nullptr, {}, &growth, &memory);
        if (memory.refused())
            return context.reachedLimit(StepLimit::workingMemory, text);
        if (growth.refused())
            return context.reachedLimit(StepLimit::output, text);
        if (const std::optional<StepLimit> limit = limitReachedBy(outcome))
            return context.reachedLimit(*limit, text);
    }
    return lowerCased(result);
}

bool isAlphabeticCharacter(QStringView character)
{
    const char16_t first = character[0].unicode();
    if (first < 0x80)
        return (first | 0x20) >= u'a' && (first | 0x20) <= u'z';
    char32_t c = first;
    if (QChar::isHighSurrogate(first) && character.size() > 1 && QChar::isLowSurrogate(character[1].unicode()))
        c = QChar::surrogateToUcs4(first, character[1].unicode());
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

// Appends character upper- or lower-cased.
void appendCased(QString& out, QStringView character, bool upper)
{
    if (character.size() == 1 && character[0].unicode() < 0x80) {
        char16_t c = character[0].unicode();
        if (upper && c >= u'a' && c <= u'z')
            c -= 0x20;
        else if (!upper && c >= u'A' && c <= u'Z')
            c += 0x20;
        out += QChar(c);
        return;
    }
    out += upper ? upperCased(character) : lowerCased(character);
}

QString randomCased(QStringView text, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::uint64_t bits = 0;
    int bitsLeft = 0;
    QString out;
    out.reserve(text.size());
    GraphemeWalker walker(text);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        const qsizetype end = walker.next();
        if (bitsLeft == 0) {
            bits = engine();
            bitsLeft = 64;
        }
        const bool upper = bits & 1;
        bits >>= 1;
        --bitsLeft;
        appendCased(out, text.sliced(start, end - start), upper);
    }
    return out;
}

QString alternatingCased(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool upper = true;
    GraphemeWalker walker(text);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        const QStringView character = text.sliced(start, walker.next() - start);
        if (isAlphabeticCharacter(character)) {
            appendCased(out, character, upper);
            upper = !upper;
        } else {
            out += character;
        }
    }
    return out;
}

// The mappings that see nothing past a line feed, for a large text: pieces of it mapped in
// parallel. Nothing for the other mappings and for a text too small to cut.
std::optional<QString> convertedInParallel(const QString& text, ConvertCaseType type, const RunContext& context)
{
    std::function<QString(QStringView)> map;
    switch (type) {
    case ConvertCaseType::upperCase:
        map = [](QStringView piece) { return upperCased(piece); };
        break;
    case ConvertCaseType::lowerCase:
        map = [](QStringView piece) { return lowerCased(piece); };
        break;
    case ConvertCaseType::capitalizeWords:
        map = [](QStringView piece) { return capitalized(piece); };
        break;
    case ConvertCaseType::titleCase:
        map = [&text, &context](QStringView piece) {
            return TitleCaser(context.customCaseWords()).titleCased(piece, piece.data() == text.data());
        };
        break;
    default:
        return std::nullopt;
    }
    return mappedInParallel(text, threadPool(context), map, [&context] { return isSuperseded(context); });
}

// Upper or lower case of a large text written over its own storage: each line piece is mapped where
// it lies as far as its characters map to one unit by themselves, the rest of it beside and copied
// back when its mapping keeps its length (else the pieces are joined into a new text). Nothing,
// the text unchanged, when the text is too small to cut or shared, or so large that its mapping
// (at most three times as long) could pass the output limit, which must then leave it unchanged.
std::optional<QString> caseMappedInPlace(QString& text, bool upper, const RunContext& context)
{
    if (!text.isDetached() || !context.outputLimit().fits(3, text.size()))
        return std::nullopt;
    const std::vector<QStringView> pieces = linePiecesFor(text, threadPool(context));
    if (pieces.size() < 2)
        return std::nullopt;
    const auto count = qsizetype(pieces.size());
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    std::vector<qsizetype> mappedInPlace(pieces.size());
    std::vector<QString> rests(pieces.size());
    std::atomic<bool> sameLengths = true;
    const auto superseded = [&context] { return isSuperseded(context); };
    if (!runInParallel(threadPool(context), count, [&](qsizetype i) {
            char16_t* const at = data + (pieces[i].utf16() - data);
            mappedInPlace[i] = mapCaseInPlaceWhileSimple(at, pieces[i].size(), upper);
            if (mappedInPlace[i] == pieces[i].size())
                return;
            const QStringView rest = pieces[i].sliced(mappedInPlace[i]);
            rests[i] = upper ? upperCased(rest) : lowerCased(rest);
            if (rests[i].size() != rest.size())
                sameLengths.store(false, std::memory_order_relaxed);
        }, superseded))
        return text; // a newer run drops this one's result
    if (!sameLengths.load(std::memory_order_relaxed)) {
        std::vector<QString> joined(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            joined[i].reserve(mappedInPlace[i] + rests[i].size());
            joined[i] += pieces[i].first(mappedInPlace[i]);
            joined[i] += std::exchange(rests[i], QString());
        }
        return joinedWithLineFeeds(std::move(joined));
    }
    runInParallel(threadPool(context), count, [&](qsizetype i) {
        std::copy_n(rests[i].utf16(), rests[i].size(), data + (pieces[i].utf16() - data) + mappedInPlace[i]);
        rests[i] = QString();
    });
    return std::move(text);
}

// Title case of a large text its caller gives up, written over its own storage where a line piece
// keeps its length. Nothing, the text unchanged, when the text is shared or too small to cut, or
// when its title case could pass the output limit, which must then leave it unchanged: only
// characters beyond ASCII may map to more units, at most four each.
std::optional<QString> titleCasedInPlace(QString& text, const RunContext& context)
{
    const qsizetype beyondAscii = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    if (!context.outputLimit().fits(beyondAscii, 4, text.size()))
        return std::nullopt;
    const char16_t* const start = reinterpret_cast<const char16_t*>(text.constData());
    return mappedInPlaceInParallel(
        text, threadPool(context),
        [start, &context](QStringView piece) {
            return TitleCaser(context.customCaseWords()).titleCased(piece, piece.utf16() == start);
        },
        [&context] { return isSuperseded(context); });
}

QString converted(const QString& text, ConvertCaseType type, const RunContext& context)
{
    if (std::optional<QString> result = convertedInParallel(text, type, context))
        return std::move(*result);
    switch (type) {
    case ConvertCaseType::original:
        return text;
    case ConvertCaseType::upperCase:
        return upperCased(text);
    case ConvertCaseType::lowerCase:
        return lowerCased(text);
    case ConvertCaseType::capitalizeWords:
        return capitalized(text);
    case ConvertCaseType::titleCase:
        return TitleCaser(context.customCaseWords()).titleCased(text);
    case ConvertCaseType::sentenceCase: {
        LexicalTokenizer tokenizer;
        return mapLines(text, [&](QStringView line) { return sentenceCasedLine(tokenizer, line); });
    }
    case ConvertCaseType::camelCase:
        return mapLines(text, [](QStringView line) { return camelCasedLine(line, true); });
    case ConvertCaseType::pascalCase:
        return mapLines(text, [](QStringView line) { return camelCasedLine(line, false); });
    case ConvertCaseType::camelCaseToNormal:
        return camelCaseSplit(text, false, context);
    case ConvertCaseType::camelCaseToSnakeCase:
        return camelCaseSplit(text, true, context);
    case ConvertCaseType::randomcase:
        return randomCased(text, context.environment().random->next());
    case ConvertCaseType::alternatingCase:
        return alternatingCased(text);
    }
    return text;
}

} // namespace

TextActionConvertCase::TextActionConvertCase() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionConvertCase::transform(const QString& text, const RunContext& context)
{
    // A case mapping at most triples a text, so the output is bounded by the input; only its
    // final size is checked.
    QString result = converted(text, options().caseType, context);
    if (!context.outputLimit().fits(result.size()))
        return context.reachedLimit(StepLimit::output, text);
    return result;
}

QString TextActionConvertCase::transformTaking(QString&& text, const RunContext& context)
{
    const ConvertCaseType type = options().caseType;
    if (type == ConvertCaseType::upperCase || type == ConvertCaseType::lowerCase) {
        if (std::optional<QString> result = caseMappedInPlace(text, type == ConvertCaseType::upperCase, context))
            return std::move(*result);
    }
    if (type == ConvertCaseType::titleCase) {
        if (std::optional<QString> result = titleCasedInPlace(text, context))
            return std::move(*result);
    }
    return transform(text, context);
}

} // namespace quillery
