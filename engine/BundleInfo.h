#pragma once

#include <QString>

namespace quillery {

// The app's version as stored beside exported workflows: short version and build number.
struct BundleInfo {
    QString shortVersion;
    QString buildNumber;

    // "3.0(12)"; a missing part is empty, so "()" when both are.
    QString versionText() const { return shortVersion + u'(' + buildNumber + u')'; }

    // The version this program was built as, unless a test replaced it.
    static BundleInfo current();
    static void setCurrent(const BundleInfo& info);
};

} // namespace quillery
