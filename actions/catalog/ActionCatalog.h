#pragma once

namespace quillery {

// Installs the classes of all 48 action kinds into the engine's factory. Every program and test
// program calls it once at start, before it makes or decodes an action.
void installAllActionKinds();

} // namespace quillery
