#pragma once

#include "engine/TextActionSeq.h"

#include <QSet>
#include <QString>

#include <vector>

namespace quillery {

using SequenceList = std::vector<TextActionSeqPtr>;

// Sorts in place by name, lower-cased (full Unicode mapping, no locale), in the app's plain string
// order (Unicode scalars after canonical composition). Stable: equal keys keep their order.
void sortByLowercasedName(SequenceList& sequences);

// Marks the first sequence with the id as a favourite and moves it to the front. False when no
// sequence has that id.
bool moveFavoriteToFront(SequenceList& sequences, const QString& id);

// Appends the sequences in order; after each one that is a favourite, the first sequence with its
// id is marked as a favourite and moved to the front, as moveFavoriteToFront would. Linear in the
// size of both lists.
void appendMovingFavoritesToFront(SequenceList& sequences, const SequenceList& added);

// name, or where taken holds it already, the first of "NAME 2", "NAME 3", ... that it does not.
QString freeNameAmong(const QString& name, const QSet<QString>& taken);
// The name Duplicate offers for a copy: "NAME copy".
QString copyNameOf(const QString& name);

} // namespace quillery
