#include "tests/support/ActionKinds.h"

namespace quillery::test {

// The program's tests make no action through the factory; one that tries stops the program.
void installActionKinds() {}

} // namespace quillery::test
