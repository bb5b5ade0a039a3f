#include "platform/XdgFolder.h"

#include <QDir>

namespace quillery {

QString xdgAppFolder(const char* variable, QLatin1StringView fallbackBelowHome)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u'/' + fallbackBelowHome;
    return QDir::cleanPath(base + QLatin1String("/quillery"));
}

} // namespace quillery
