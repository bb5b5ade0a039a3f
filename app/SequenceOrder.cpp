#include "app/SequenceOrder.h"

#include "text/CaseMapping.h"
#include "text/StringOrder.h"

#include <QHash>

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

void appendMovingFavoritesToFront(SequenceList& sequences, const SequenceList& added)
{
    const std::size_t existing = sequences.size();
    sequences.insert(sequences.end(), added.begin(), added.end());
    // Each id moves the first sequence that has it, and that one stays the first with its id once
    // moved: the order of moves alone decides the result. A sequence moved again goes to the front
    // again, so sequences end in the reverse order of their last move, then the rest as they were.
    QHash<QString, std::size_t> firstWithId;
    firstWithId.reserve(qsizetype(sequences.size()));
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        const QString id = sequences[i]->id();
        if (!firstWithId.contains(id))
            firstWithId.insert(id, i);
    }
    std::vector<std::size_t> lastMove(sequences.size(), 0); // 0: never moved
    std::vector<std::size_t> movedAt{0};                     // by move number
    for (std::size_t i = existing; i < sequences.size(); ++i) {
        if (!sequences[i]->isFavorite())
            continue;
        const std::size_t target = firstWithId.value(sequences[i]->id());
        sequences[target]->setIsFavorite(true);
        lastMove[target] = movedAt.size();
        movedAt.push_back(target);
    }
    if (movedAt.size() == 1)
        return;
    SequenceList ordered;
    ordered.reserve(sequences.size());
    for (std::size_t move = movedAt.size() - 1; move > 0; --move) {
        if (lastMove[movedAt[move]] == move)
            ordered.push_back(sequences[movedAt[move]]);
    }
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        if (lastMove[i] == 0)
            ordered.push_back(std::move(sequences[i]));
    }
    sequences = std::move(ordered);
}

QString freeNameAmong(const QString& name, const QSet<QString>& taken)
{
    QString candidate = name;
    for (int number = 2; taken.contains(candidate); ++number)
        candidate = name + u' ' + QString::number(number);
    return candidate;
}

QString copyNameOf(const QString& name) { return name + QStringLiteral(" copy"); }

} // namespace quillery
