/*
 * Defines installActionKinds to install every action kind the catalog has.
 */
#include "tests/support/ActionKinds.h"

#include "actions/catalog/ActionCatalog.h"

namespace quillery::test {

void installActionKinds() { installAllActionKinds(); }

} // namespace quillery::test
