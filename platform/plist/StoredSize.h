#pragma once

#include "base/Value.h"

#include <QString>

namespace quillery {

// The depth of the root dictionary's values in a settings file.
inline constexpr int kStoredRootValueDepth = 1;

// About the bytes that value takes in a settings file when it is written at that depth (the root
// dictionary's values are at depth 1, the elements of a list among them at depth 2): exact for
// texts that XML holds, numbers, Bools and containers of them, close for the rest. For telling
// beforehand whether a change fits in what the file can still take.
qint64 storedSizeOf(const Value& value, int depth);
// The same for a list at that depth of count elements whose storedSizeOf at depth + 1 adds up to
// elementsSize.
qint64 storedListSize(qsizetype count, qint64 elementsSize, int depth);
// The bytes the entry of key takes in a dictionary at that depth: its key and a value whose
// storedSizeOf at depth + 1 is valueSize.
qint64 storedEntrySize(const QString& key, qint64 valueSize, int depth);
// The bytes of the whole file for a root dictionary of count entries whose storedEntrySize at
// depth 0 add up to entriesSize.
qint64 storedDocumentSize(qsizetype count, qint64 entriesSize);

} // namespace quillery
