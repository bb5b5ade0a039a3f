/*
 * Loads a module by absolute path from the program's folder and looks up its symbols, keeping why
 * either step failed in a ModuleError that the caller reads through error().
 */
#include "base/LoadableModule.h"

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace quillery {

QString ModuleError::description() const
{
    return QStringLiteral("The module %1 cannot be used: %2").arg(fileName, reason);
}

QString programFolder()
{
    char path[PATH_MAX];
    // readlink does not end the path with a zero and cuts a long one short without saying so, so a
    // length that fills the whole buffer counts as unknown.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= ssize_t(sizeof path))
        return QString();
    const QString program = QFile::decodeName(QByteArray(path, qsizetype(length)));
    // Everything before the last slash: /usr/bin/quillery gives /usr/bin.
    return program.left(program.lastIndexOf(u'/'));
}

LoadableModule::LoadableModule(const QString& fileName) : fileName_(fileName)
{
    const QString folder = programFolder();
    // A name with a slash could reach outside the program's folder.
    if (fileName.isEmpty() || fileName.contains(u'/')) {
        error_ = ModuleError{fileName, QStringLiteral("not a module's file name")};
        return;
    }
    if (folder.isEmpty()) {
        error_ = ModuleError{fileName, QStringLiteral("the program's folder is not known")};
        return;
    }
    const QByteArray path = QFile::encodeName(folder + u'/' + fileName);
    // RTLD_LOCAL: the module's symbols resolve none of the program's. RTLD_NODELETE: it stays
    // mapped after dlclose, as objects it made may outlive the handle.
    handle_ = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = ModuleError{fileName, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("it does not load")};
    }
}

LoadableModule::~LoadableModule()
{
    if (handle_)
        ::dlclose(handle_);
}

void* LoadableModule::symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address)
        error_ = ModuleError{fileName_, QStringLiteral("it has no entry point %1").arg(QLatin1StringView(name))};
    return address;
}

} // namespace quillery
