#pragma once

#include <QString>

namespace quillery {

// The app's own folder below an XDG base directory: $<variable>/quillery, or
// ~/<fallbackBelowHome>/quillery when the variable is unset, empty or not an absolute path.
QString xdgAppFolder(const char* variable, QLatin1StringView fallbackBelowHome);

} // namespace quillery
