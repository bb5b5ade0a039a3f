#pragma once

#include <string_view>

namespace quillery::json {

// Whether a number the JSON reader read as the double `value` from `text` would change if kept as
// that double: an integral text beyond 64 bits, or digits that are not all zero underflowed to zero.
// Such numbers are kept as written when json::ReadOptions::exactNumbers asks for it.
bool doubleChangesNumber(double value, std::string_view text);

} // namespace quillery::json
