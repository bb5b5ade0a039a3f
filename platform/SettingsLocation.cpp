/*
 * Settings folder taken from XDG_CONFIG_HOME, or from .config under the home folder.
 */
#include "platform/SettingsLocation.h"

#include "platform/XdgFolder.h"

namespace quillery {

SettingsLocation SettingsLocation::fromEnvironment() { return {xdgAppFolder("XDG_CONFIG_HOME", QLatin1String(".config"))}; }

} // namespace quillery
