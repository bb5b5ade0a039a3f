#pragma once

#include <QString>

namespace quillery {

// Where the two settings suites are stored: one property-list file each in one private folder.
struct SettingsLocation {
    QString folder;

    // The standard suite.
    QString standardSuitePath() const { return folder + QLatin1String("/standard.plist"); }
    // The app-group suite, shared with the command line; it holds the workflow list.
    QString groupSuitePath() const { return folder + QLatin1String("/group.plist"); }

    // $XDG_CONFIG_HOME/quillery, or ~/.config/quillery when XDG_CONFIG_HOME is unset, empty or
    // not an absolute path.
    static SettingsLocation fromEnvironment();
};

} // namespace quillery
