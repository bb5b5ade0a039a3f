#include "platform/RegularFile.h"

#include "base/LargeBuffers.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillery {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

RegularFileRead refused(QString problem)
{
    return {RegularFileRead::Outcome::Refused, {}, std::move(problem)};
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RegularFileRead readRegularFile(const QString& path, qint64 maxSize)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return refused(errnoText(errno));
    }
    // What a link leads to is looked at too: opening a FIFO waits for a writer, a device may never
    // end.
    if (::stat(name.constData(), &info) != 0)
        return refused(errnoText(errno));
    if (!S_ISREG(info.st_mode))
        return refused(QStringLiteral("not a regular file"));
    // The file may have been replaced since: opened without blocking, and looked at again.
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return refused(errnoText(errno));
    if (::fstat(file.get(), &info) != 0)
        return refused(errnoText(errno));
    if (!S_ISREG(info.st_mode))
        return refused(QStringLiteral("not a regular file"));
    if (info.st_size > maxSize)
        return refused(QStringLiteral("the file is too large"));
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(bytes.size()));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxSize + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refused(errnoText(errno));
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxSize)
        return refused(QStringLiteral("the file is too large"));
    bytes.truncate(filled);
    return {RegularFileRead::Outcome::Read, std::move(bytes), QString()};
}

} // namespace quillery
