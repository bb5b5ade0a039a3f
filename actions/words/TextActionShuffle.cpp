#include "actions/words/TextActionShuffle.h"

#include "base/Environment.h"
#include "engine/RunContext.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"
#include "text/Lines.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace quillery {

namespace {

using Engine = std::mt19937_64;

// The pieces of text between separators (empty ones kept), shuffled and joined with it again.
QString shuffledPieces(QStringView text, char16_t separator, Engine& engine)
{
    std::vector<QStringView> pieces;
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
// written back over piece in their new order.
template <typename Offset>
void shuffleClusters(QStringView piece, QChar* out, int keptAtEnd, Engine& engine)
{
    struct Character {
        Offset start;
        Offset length;
    };
    std::vector<Character> characters;
    GraphemeWalker walker(piece);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        characters.push_back({Offset(start), Offset(walker.next() - start)});
    }
    const auto shuffled = std::ptrdiff_t(characters.size()) - std::min<std::ptrdiff_t>(keptAtEnd, characters.size());
    if (shuffled < 2)
        return;
    shuffleUniformly(characters.begin(), characters.begin() + shuffled, engine);
    // The shuffled characters fill the same units as before, so they are written to a copy.
    const QString original = piece.toString();
    for (std::ptrdiff_t i = 0; i < shuffled; ++i) {
        const Character& c = characters[std::size_t(i)];
        out = std::copy_n(original.constData() + c.start, c.length, out);
    }
}

// Shuffles the characters of text[start, end) in place, except the last keptAtEnd of them.
void shuffleCharactersInPlace(QString& text, qsizetype start, qsizetype end, int keptAtEnd, Engine& engine)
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
        return;
    }
    // Offsets of 32 bits halve the list for all but gigantic texts.
    if (piece.size() <= qsizetype(UINT32_MAX))
        shuffleClusters<std::uint32_t>(piece, out, keptAtEnd, engine);
    else
        shuffleClusters<qsizetype>(piece, out, keptAtEnd, engine);
}

QString shuffledCharacters(QStringView text, Engine& engine)
{
    QString result = text.toString();
    shuffleCharactersInPlace(result, 0, result.size(), 0, engine);
    return result;
}

// Each piece between single spaces with its characters shuffled but its last one, when it has more
// than two; the result trimmed of blanks at both ends.
QString shuffledInsideWords(QStringView text, Engine& engine)
{
    QString result = text.toString();
    for (qsizetype start = 0; start <= result.size();) {
        qsizetype end = result.indexOf(u' ', start);
        if (end < 0)
            end = result.size();
        // A word of up to two characters stays (shuffling all but the last of them changes nothing).
        if (end - start > 2)
            shuffleCharactersInPlace(result, start, end, 1, engine);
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

    const auto shuffledPiece = [&](QStringView piece) {
        if (current.shuffleType == T::words)
            return shuffledPieces(piece, u' ', engine);
        return current.keepWords ? shuffledInsideWords(piece, engine) : shuffledCharacters(piece, engine);
    };

    if (current.shuffleType == T::lines)
        return shuffledPieces(text, u'\n', engine);
    if (!current.separatedLines)
        return shuffledPiece(text);
    LineJoiner joiner(text.size(), LineJoiner::Separation::onlyAfterText);
    forEachLine(text, [&](QStringView line) { joiner.append(shuffledPiece(line)); });
    return joiner.take();
}

} // namespace quillery
