/*
 * Reads regular files without letting a FIFO, a device or a folder hang the reader or be read. A
 * RegularFileReader constructor checks the entry's type with fstatat, opens it without blocking,
 * then uses fstat on the open descriptor to confirm it is still a regular file and to record its
 * size and identity. The reader then serves bytes through read(). readRegularFile builds a reader,
 * and readWhole pulls everything into one buffer capped at one byte past maxSize. fileIdentityOf
 * stats a path on its own, following a link.
 */
#include "platform/RegularFile.h"

#include "base/LargeBuffers.h"
#include "platform/ConfinedFolder.h"
#include "platform/PosixFiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillery {

namespace {

FileIdentity identityOf(const struct stat& info)
{
    // The modification time becomes one count of nanoseconds: tv_sec 2 and tv_nsec 5 give
    // 2000000005.
    return {true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec)};
}

} // namespace

std::optional<FileIdentity> fileIdentityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return identityOf(info);
    // Only ENOENT means nothing is there, giving an identity with exists false; any other error,
    // such as a folder on the way that cannot be searched, gives nothing.
    if (errno == ENOENT)
        return FileIdentity{};
    return std::nullopt;
}

// AT_FDCWD resolves path from the working directory; followLink is true, so a link at path is
// followed.
RegularFileReader::RegularFileReader(const QString& path) { open(AT_FDCWD, QFile::encodeName(path), true); }

RegularFileReader::RegularFileReader(const ConfinedFolder& folder, QStringView name)
{
    // nameIn has already put the reason in problem_ when it refuses, so open is never called with
    // a bad name or a missing folder.
    if (const std::optional<QByteArray> encoded = posixfiles::nameIn(folder.descriptor(), name, &problem_))
        open(folder.descriptor(), *encoded, false);
    else
        outcome_ = RegularFileRead::Outcome::Refused;
}

void RegularFileReader::open(int folder, const QByteArray& name, bool followLink)
{
    const auto refuse = [this](QString problem) {
        outcome_ = RegularFileRead::Outcome::Refused;
        problem_ = std::move(problem);
    };
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW stats the entry itself, so a link shows as a link. ENOENT and ENOTDIR
    // leave outcome_ at its default, Absent.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            refuse(posixfiles::errorText(errno));
        return;
    }
    // What a link leads to is looked at too: opening a FIFO waits for a writer, a device may never
    // end.
    if (followLink && S_ISLNK(info.st_mode) && ::fstatat(folder, name.constData(), &info, 0) != 0) {
        refuse(posixfiles::errorText(errno));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(notARegularFile(posixfiles::kindOf(info.st_mode)));
        return;
    }
    // The file may have been replaced since: opened without blocking, and looked at again.
    const int fd = ::openat(folder, name.constData(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // With O_NOFOLLOW, opening a link fails with ELOOP, which is reported as a link rather
        // than as the system's error text.
        refuse(errno == ELOOP && !followLink ? notARegularFile(FolderEntry::Kind::link) : posixfiles::errorText(errno));
        return;
    }
    // fstat sees the file actually opened rather than whatever the name leads to now; the error is
    // saved before close can change errno.
    const int statError = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (statError != 0 || !S_ISREG(info.st_mode)) {
        refuse(statError != 0 ? posixfiles::errorText(statError) : notARegularFile(posixfiles::kindOf(info.st_mode)));
        ::close(fd);
        return;
    }
    // Only here does the reader become open; every refusal leaves fd_ at -1, so read() returns -1.
    fd_ = fd;
    size_ = qint64(info.st_size);
    identity_ = identityOf(info);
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
        // A read interrupted by a signal (EINTR) is tried again; any other error is kept in
        // problem_.
        const ssize_t got = ::read(fd_, buffer, std::size_t(size));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR) {
            problem_ = posixfiles::errorText(errno);
            return -1;
        }
    }
}

namespace {

RegularFileRead readWhole(RegularFileReader& file, qint64 maxSize)
{
    // Absent or Refused passes through with the reader's problem.
    if (file.outcome() != RegularFileRead::Outcome::Read)
        return {file.outcome(), {}, file.problem(), {}};
    const auto refused = [](QString problem) {
        return RegularFileRead{RegularFileRead::Outcome::Refused, {}, std::move(problem), {}};
    };
    if (file.size() > maxSize)
        return refused(QStringLiteral("the file is too large"));
    // The extra byte past the size seen at open lets a file that grew be noticed, instead of
    // stopping at the old size.
    QByteArray bytes(qsizetype(file.size()) + 1, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(bytes.size()));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize)
                break;
            // With maxSize 100 and size 10, the buffer goes 11, 22, 44, 88, then min(176, 101) =
            // 101; once 101 bytes are filled, the loop breaks and the file is refused.
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxSize + 1));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return refused(file.problem());
        if (got == 0)
            break;
        filled += qsizetype(got);
    }
    // Filling more than maxSize means the file grew past the limit while it was read.
    if (filled > maxSize)
        return refused(QStringLiteral("the file is too large"));
    bytes.truncate(filled);
    // The identity is the one taken at open, not after reading.
    return {RegularFileRead::Outcome::Read, std::move(bytes), QString(), file.identity()};
}

} // namespace

RegularFileRead readRegularFile(const QString& path, qint64 maxSize)
{
    RegularFileReader file(path);
    return readWhole(file, maxSize);
}

RegularFileRead readRegularFile(const ConfinedFolder& folder, QStringView name, qint64 maxSize)
{
    RegularFileReader file(folder, name);
    return readWhole(file, maxSize);
}

} // namespace quillery
