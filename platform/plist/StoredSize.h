#pragma once

#include "base/Value.h"

namespace quillery {

// About the bytes that value takes in a settings file when it is written at that depth (the root
// dictionary's values are at depth 1, the elements of a list among them at depth 2): exact for
// texts that XML holds, numbers, Bools and containers of them, close for the rest. For telling
// beforehand whether a change fits in what the file can still take.
qint64 storedSizeOf(const Value& value, int depth);

} // namespace quillery
