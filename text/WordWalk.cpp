#include "text/WordWalk.h"

namespace quillery {

std::vector<QStringView> splitIntoWords(QStringView text)
{
    std::vector<QStringView> words;
    forEachWordPiece(text, [&](QStringView piece) {
        if (!piece.isEmpty())
            words.push_back(piece);
    });
    return words;
}

} // namespace quillery
