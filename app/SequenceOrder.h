#pragma once

#include "engine/TextActionSeq.h"

#include <vector>

namespace quillery {

using SequenceList = std::vector<TextActionSeqPtr>;

// Sorts in place by name, lower-cased (full Unicode mapping, no locale), in the app's plain string
// order (Unicode scalars after canonical composition). Stable: equal keys keep their order.
void sortByLowercasedName(SequenceList& sequences);

} // namespace quillery
