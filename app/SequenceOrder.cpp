#include "app/SequenceOrder.h"

#include "text/CaseMapping.h"
#include "text/StringOrder.h"

#include <algorithm>

namespace quillery {

void sortByLowercasedName(SequenceList& sequences)
{
    // Each key is computed once: the comparison normalises, and names are read under a lock.
    std::vector<std::pair<QString, TextActionSeqPtr>> keyed;
    keyed.reserve(sequences.size());
    for (TextActionSeqPtr& sequence : sequences)
        keyed.emplace_back(lowerCased(sequence->name()), std::move(sequence));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return compareUnicodeScalars(a.first, b.first) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        sequences[i] = std::move(keyed[i].second);
}

bool moveFavoriteToFront(SequenceList& sequences, const QString& id)
{
    const auto found = std::find_if(sequences.begin(), sequences.end(),
                                    [&](const TextActionSeqPtr& sequence) { return sequence->id() == id; });
    if (found == sequences.end())
        return false;
    TextActionSeqPtr favourite = *found;
    favourite->setIsFavorite(true);
    sequences.erase(found);
    sequences.insert(sequences.begin(), std::move(favourite));
    return true;
}

} // namespace quillery
