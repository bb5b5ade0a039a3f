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
    // Up to the first folder that is there, which is left as it is (its parents too: they may not
    // even be searchable); the ones below it are made.
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    QString path = target;
    QStringList missing;
    while (!QFileInfo(path).isDir()) {
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            return false;
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0)
            return false;
        missing.prepend(path);
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
    }
    for (const QString& made : missing) {
        const QByteArray name = QFile::encodeName(made);
        if (::mkdir(name.constData(), S_IRWXU) == 0) {
            // The umask may have taken the owner's bits too.
            ::chmod(name.constData(), S_IRWXU);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return QFileInfo(target).isDir();
}

} // namespace quillery
