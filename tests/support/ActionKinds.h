#pragma once

namespace quillery::test {

// Installs the action kinds that the program's tests make through the factory; the test main
// calls it before any test runs. Every test program links exactly one definition, chosen with
// ACTION_KINDS in tests/CMakeLists.txt: none, plain actions of every kind, or all action classes.
void installActionKinds();

} // namespace quillery::test
