/*
 * Builds the data location from XDG_DATA_HOME, falling back to .local/share.
 */
#include "platform/DataLocation.h"

#include "platform/XdgFolder.h"

namespace quillery {

DataLocation DataLocation::fromEnvironment() { return {xdgAppFolder("XDG_DATA_HOME", QLatin1String(".local/share"))}; }

} // namespace quillery
