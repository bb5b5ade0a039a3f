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

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RegularFileReader::RegularFileReader(const QString& path)
{
    const auto refuse = [this](QString problem) {
        outcome_ = RegularFileRead::Outcome::Refused;
        problem_ = std::move(problem);
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            refuse(errnoText(errno));
        return;
    }
    // What a link leads to is looked at too: opening a FIFO waits for a writer, a device may never
    // end.
    if (::stat(name.constData(), &info) != 0) {
        refuse(errnoText(errno));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(QStringLiteral("not a regular file"));
        return;
    }
    // The file may have been replaced since: opened without blocking, and looked at again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        refuse(errnoText(errno));
        return;
    }
    const int statError = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (statError != 0 || !S_ISREG(info.st_mode)) {
        refuse(statError != 0 ? errnoText(statError) : QStringLiteral("not a regular file"));
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = qint64(info.st_size);
    outcome_ = RegularFileRead::Outcome::Read;
}

RegularFileReader::~RegularFileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

qint64 RegularFileReader::read(char* buffer, qint64 size)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, std::size_t(size));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR) {
            problem_ = errnoText(errno);
            return -1;
        }
    }
}

RegularFileRead readRegularFile(const QString& path, qint64 maxSize)
{
    RegularFileReader file(path);
    if (file.outcome() != RegularFileRead::Outcome::Read)
        return {file.outcome(), {}, file.problem()};
    const auto refused = [](QString problem) {
        return RegularFileRead{RegularFileRead::Outcome::Refused, {}, std::move(problem)};
    };
    if (file.size() > maxSize)
        return refused(QStringLiteral("the file is too large"));
    QByteArray bytes(qsizetype(file.size()) + 1, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(bytes.size()));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxSize + 1));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return refused(file.problem());
        if (got == 0)
            break;
        filled += qsizetype(got);
    }
    if (filled > maxSize)
        return refused(QStringLiteral("the file is too large"));
    bytes.truncate(filled);
    return {RegularFileRead::Outcome::Read, std::move(bytes), QString()};
}

} // namespace quillery
