#pragma once

#include <QString>

namespace quillery {

// The app's own folder below an XDG base directory: $<variable>/quillery, or
// ~/<fallbackBelowHome>/quillery when the variable is unset, empty or not an absolute path.
QString xdgAppFolder(const char* variable, QLatin1StringView fallbackBelowHome);

// Makes the folder and every missing folder on its way owner-only (0700), whatever the umask: the
// app's folders, and what sync keeps, hold what only the user should read. Folders that exist keep
// their modes and are not touched, nor is anything above them. False when it is not a folder
// afterwards.
bool makePrivateFolder(const QString& folder);

} // namespace quillery
