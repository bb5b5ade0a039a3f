#pragma once

#include <QString>

namespace quillery {

// Where the app keeps files of its own that are not settings: one private folder.
struct DataLocation {
    QString folder;

    // Files the app writes for the user to take elsewhere (exported workflows).
    QString documentsFolder() const { return folder + QLatin1String("/Documents"); }

    // $XDG_DATA_HOME/quillery, or ~/.local/share/quillery when XDG_DATA_HOME is unset, empty or
    // not an absolute path.
    static DataLocation fromEnvironment();
};

} // namespace quillery
