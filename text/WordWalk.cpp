#include "text/WordWalk.h"

namespace quillery {

std::vector<QStringView> splitIntoWords(QStringView text)
{
    // Counting first sizes the list once: long texts hold millions of words, and growing the list
    // step by step would copy it again and again.
    std::size_t count = 0;
    forEachWordPiece(text, [&](QStringView piece) { count += !piece.isEmpty(); });
    std::vector<QStringView> words;
    words.reserve(count);
    forEachWordPiece(text, [&](QStringView piece) {
        if (!piece.isEmpty())
            words.push_back(piece);
    });
    return words;
}

} // namespace quillery
