#pragma once

#include "text/CharacterSets.h"

#include <QStringView>

#include <array>
#include <string_view>
#include <vector>

namespace quillery {

// Walks over the words of a text in one pass. Views point into the walked text.

// The words of a text split at every isWhitespaceOrNewline scalar, with the separators in front of
// them. Calls visit(QStringView separators, QStringView word) for each non-empty word in order,
// separators being everything between the previous word (or the text's start) and this one; a run
// of separators, which a split would turn into empty words, stays whole in front of the next word.
// Returns the separators after the last word (the whole text when it holds no word), so that every
// separators + word followed by the returned tail gives the text back.
//
// This is the walk of the actions that "find each word in the rest of the text": the rest always
// begins with the separators in front of the word, so the word's first occurrence there is where
// the split found it.
template <typename Visit>
QStringView forEachWhitespaceSeparatedWord(QStringView text, Visit&& visit)
{
    qsizetype separatorsStart = 0;
    qsizetype wordStart = -1;
    forEachScalar(text, [&](char32_t c, qsizetype start, qsizetype) {
        if (isWhitespaceOrNewline(c)) {
            if (wordStart >= 0) {
                visit(text.sliced(separatorsStart, wordStart - separatorsStart), text.sliced(wordStart, start - wordStart));
                separatorsStart = start;
                wordStart = -1;
            }
        } else if (wordStart < 0) {
            wordStart = start;
        }
    });
    if (wordStart >= 0) {
        visit(text.sliced(separatorsStart, wordStart - separatorsStart), text.sliced(wordStart));
        return text.sliced(text.size());
    }
    return text.sliced(separatorsStart);
}

// isWhitespaceOrNewline or isPunctuation for ASCII, without a call per character.
inline constexpr auto kAsciiWordPieceSeparators = [] {
    std::array<bool, 128> table{};
    for (const char c : std::string_view(" \t\n\v\f\r!\"#%&'()*,-./:;?@[\\]_{}"))
        table[std::size_t(c)] = true;
    return table;
}();

// Whether a scalar ends a word piece: blanks, line breaks and punctuation (P*).
inline bool isWordPieceSeparator(char32_t c)
{
    if (c < 0x80)
        return kAsciiWordPieceSeparators[c];
    return isWhitespaceOrNewline(c) || isPunctuation(c);
}

// The pieces of a text split at every isWhitespaceOrNewline or isPunctuation scalar, separators
// dropped: visit(QStringView piece) is called once per piece, n separators giving n + 1 pieces, so
// runs of separators and separators at either end give empty pieces. Symbols ("$", "+") and digits
// stay in their pieces; an apostrophe or a hyphen splits.
template <typename Visit>
void forEachWordPiece(QStringView text, Visit&& visit)
{
    qsizetype pieceStart = 0;
    forEachScalar(text, [&](char32_t c, qsizetype start, qsizetype end) {
        if (isWordPieceSeparator(c)) {
            visit(text.sliced(pieceStart, start - pieceStart));
            pieceStart = end;
        }
    });
    visit(text.sliced(pieceStart));
}

// The words of the word counts: the non-empty pieces of forEachWordPiece, in order. (Trimming them
// of blanks and line breaks would change nothing: pieces hold none.)
std::vector<QStringView> splitIntoWords(QStringView text);

} // namespace quillery
