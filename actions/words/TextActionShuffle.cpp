#include "actions/words/TextActionShuffle.h"

#include "base/Environment.h"
#include "engine/RunContext.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"
#include "text/Lines.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace quillery {

namespace {

using Engine = std::mt19937_64;

// The pieces of text between separators (empty ones kept), shuffled and joined with it again;
// nothing when their list would pass the working memory.
std::optional<QString> shuffledPieces(QStringView text, char16_t separator, Engine& engine)
{
    const qsizetype count = text.count(QChar(separator)) + 1;
    if (!fitsWorkingMemory(count, sizeof(QStringView)))
        return std::nullopt;
    std::vector<QStringView> pieces;
    pieces.reserve(std::size_t(count));
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(QChar(separator), start);
        if (end < 0) {
            pieces.push_back(text.sliced(start));
            break;
        }
        pieces.push_back(text.sliced(start, end - start));
        start = end + 1;
    }
    shuffleUniformly(pieces.begin(), pieces.end(), engine);
    QString result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result += QChar(separator);
        result += pieces[i];
    }
    return result;
}

// The characters of piece as (start, length) pairs of Offset, all but the last keptAtEnd shuffled,
// written back over piece in their new order. False, with piece unchanged, when the list and the
// copy of piece could pass the working memory.
template <typename Offset>
bool shuffleClusters(QStringView piece, QChar* out, int keptAtEnd, Engine& engine)
{
    struct Character {
        Offset start;
        Offset length;
    };
    // A character per unit at most, and the copy of piece below.
    if (!fitsWorkingMemory(piece.size(), sizeof(Character) + sizeof(QChar)))
        return false;
    std::vector<Character> characters;
    GraphemeWalker walker(piece);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        characters.push_back({Offset(start), Offset(walker.next() - start)});
    }
    const auto shuffled = std::ptrdiff_t(characters.size()) - std::min<std::ptrdiff_t>(keptAtEnd, characters.size());
    if (shuffled < 2)
        return true;
    shuffleUniformly(characters.begin(), characters.begin() + shuffled, engine);
    // The shuffled characters fill the same units as before, so they are written to a copy.
    const QString original = piece.toString();
    for (std::ptrdiff_t i = 0; i < shuffled; ++i) {
        const Character& c = characters[std::size_t(i)];
        out = std::copy_n(original.constData() + c.start, c.length, out);
    }
    return true;
}

// Shuffles the characters of text[start, end) in place, except the last keptAtEnd of them; false,
// with them unchanged, when that would pass the working memory.
bool shuffleCharactersInPlace(QString& text, qsizetype start, qsizetype end, int keptAtEnd, Engine& engine)
{
    QChar* out = text.data() + start; // detaches text before piece points into it
    const QStringView piece = QStringView(text).sliced(start, end - start);
    // Most words are printable ASCII, whose characters are single units: those are shuffled as
    // units, without a list of characters.
    bool oneUnitEach = true;
    for (qsizetype i = 0; i < piece.size() && oneUnitEach; ++i)
        oneUnitEach = piece[i].unicode() >= 0x20 && piece[i].unicode() < 0x7F;
    if (oneUnitEach) {
        shuffleUniformly(out, out + std::max<qsizetype>(piece.size() - keptAtEnd, 0), engine);
        return true;
    }
    // Offsets of 32 bits halve the list for all but gigantic texts.
    if (piece.size() <= qsizetype(UINT32_MAX))
        return shuffleClusters<std::uint32_t>(piece, out, keptAtEnd, engine);
    return shuffleClusters<qsizetype>(piece, out, keptAtEnd, engine);
}

std::optional<QString> shuffledCharacters(QStringView text, Engine& engine)
{
    QString result = text.toString();
    if (!shuffleCharactersInPlace(result, 0, result.size(), 0, engine))
        return std::nullopt;
    return result;
}

// Each piece between single spaces with its characters shuffled but its last one, when it has more
// than two; the result trimmed of blanks at both ends. Nothing when a word would pass the working
// memory.
std::optional<QString> shuffledInsideWords(QStringView text, Engine& engine)
{
    QString result = text.toString();
    for (qsizetype start = 0; start <= result.size();) {
        qsizetype end = result.indexOf(u' ', start);
        if (end < 0)
            end = result.size();
        // A word of up to two characters stays (shuffling all but the last of them changes nothing).
        if (end - start > 2 && !shuffleCharactersInPlace(result, start, end, 1, engine))
            return std::nullopt;
        start = end + 1;
    }
    const QStringView trimmed = trimScalars(result, isWhitespace);
    if (trimmed.size() == result.size())
        return result;
    return trimmed.toString();
}

} // namespace

TextActionShuffle::TextActionShuffle() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionShuffle::transform(const QString& text, const RunContext& context)
{
    const TextActionShuffleOptions current = options();
    Engine engine = context.environment().random->engineForRun();
    using T = TextActionShuffleType;

    // Each returns nothing when its lists of pieces or characters would pass the working memory.
    const auto shuffledPiece = [&](QStringView piece) {
        if (current.shuffleType == T::words)
            return shuffledPieces(piece, u' ', engine);
        return current.keepWords ? shuffledInsideWords(piece, engine) : shuffledCharacters(piece, engine);
    };

    std::optional<QString> result;
    if (current.shuffleType == T::lines) {
        result = shuffledPieces(text, u'\n', engine);
    } else if (!current.separatedLines) {
        result = shuffledPiece(text);
    } else {
        LineJoiner joiner(text.size(), LineJoiner::Separation::onlyAfterText);
        bool fits = true;
        forEachLine(text, [&](QStringView line) {
            if (!fits)
                return;
            const std::optional<QString> shuffledLine = shuffledPiece(line);
            fits = shuffledLine.has_value();
            if (fits)
                joiner.append(*shuffledLine);
        });
        if (fits)
            result = joiner.take();
    }
    if (!result)
        return context.reachedLimit(StepLimit::workingMemory, text);
    return *std::move(result);
}

} // namespace quillery
