/*
 * Checks that DataLocation::fromEnvironment puts the data folder under XDG_DATA_HOME when it holds
 * an absolute path, dropping a trailing slash, and under ~/.local/share otherwise, with Documents
 * below that folder.
 */
#include "platform/DataLocation.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace quillery;

TEST(DataLocation, FollowsXdgDataHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Whether the variable was set is kept apart from its value, because an empty variable and an
    // unset one are different states and the restore at the end must bring back the right one.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.local/share/quillery");
    const std::pair<const char*, QString> cases[] = {
        {"/tmp/data", QStringLiteral("/tmp/data/quillery")},
        {"/tmp/data/", QStringLiteral("/tmp/data/quillery")},
        {"", home},
        {"relative/dir", home}, // only absolute paths count
    };
    for (const auto& [value, folder] : cases) {
        SCOPED_TRACE(value);
        qputenv("XDG_DATA_HOME", value);
        const DataLocation location = DataLocation::fromEnvironment();
        EXPECT_EQ(location.folder, folder);
        EXPECT_EQ(location.documentsFolder(), folder + QStringLiteral("/Documents"));
    }
    if (wasSet)
        qputenv("XDG_DATA_HOME", saved);
    else
        qunsetenv("XDG_DATA_HOME");
}
