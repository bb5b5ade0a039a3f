#include "platform/DataLocation.h"

#include <QDir>

namespace quillery {

DataLocation DataLocation::fromEnvironment()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QLatin1String("/.local/share");
    return {QDir::cleanPath(dataHome + QLatin1String("/quillery"))};
}

} // namespace quillery
