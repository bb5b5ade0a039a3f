#include "platform/SettingsLocation.h"

#include <QDir>

namespace quillery {

SettingsLocation SettingsLocation::fromEnvironment()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QLatin1String("/.config");
    return {QDir::cleanPath(configHome + QLatin1String("/quillery"))};
}

} // namespace quillery
