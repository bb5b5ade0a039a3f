#include "platform/XdgFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

namespace quillery {

QString xdgAppFolder(const char* variable, QLatin1StringView fallbackBelowHome)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u'/' + fallbackBelowHome;
    return QDir::cleanPath(base + QLatin1String("/quillery"));
}

bool makePrivateFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    for (qsizetype end = path.indexOf(u'/', 1);; end = path.indexOf(u'/', end + 1)) {
        const QByteArray name = QFile::encodeName(end < 0 ? path : path.left(end));
        if (::mkdir(name.constData(), S_IRWXU) == 0) {
            // The umask may have taken the owner's bits too.
            ::chmod(name.constData(), S_IRWXU);
        } else if (errno != EEXIST) {
            return false;
        }
        if (end < 0)
            break;
    }
    return QFileInfo(path).isDir();
}

} // namespace quillery
