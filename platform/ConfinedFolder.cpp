/*
 * Holds an open folder descriptor and does every lookup, listing, removal and write relative to it
 * with the *at calls, so names resolve inside that folder. Child folders are opened with
 * O_NOFOLLOW and entries are examined without following links, so a link in a name's place is
 * reported as a link. Failures go to an optional problem string, which is set empty on success and
 * on a plain absence. writeFile() writes a freshly created hidden temporary beside the target,
 * syncs it, renames it over the target and syncs the folder; temporaryTarget() recognises those
 * temporary names.
 */
#include "platform/ConfinedFolder.h"

#include "base/FileDescriptor.h"
#include "platform/PosixFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

namespace quillery {

namespace {

// O_NOFOLLOW makes openat fail with ELOOP on a link, and O_DIRECTORY with ENOTDIR on anything but
// a folder; openFolder() reads those two errors.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The problem pointer is optional; with null the text is dropped.
void setProblem(QString* problem, QString text)
{
    if (problem)
        *problem = std::move(text);
}

FolderEntry entryOf(const struct stat& info)
{
    // Only regular files get a size and a modification time; every other kind keeps -1 for both.
    FolderEntry entry{posixfiles::kindOf(info.st_mode), -1, -1};
    if (entry.kind == FolderEntry::Kind::file) {
        entry.size = qint64(info.st_size);
        // Nanoseconds are cut to whole milliseconds: 12 s and 999,999,999 ns give 12,999 ms.
        entry.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    }
    return entry;
}

QString describeEntryKind(FolderEntry::Kind kind)
{
    switch (kind) {
    case FolderEntry::Kind::absent:
        return QStringLiteral("nothing");
    case FolderEntry::Kind::file:
        return QStringLiteral("a regular file");
    case FolderEntry::Kind::folder:
        return QStringLiteral("a folder");
    case FolderEntry::Kind::link:
        return QStringLiteral("a link");
    case FolderEntry::Kind::fifo:
        return QStringLiteral("a FIFO");
    case FolderEntry::Kind::socket:
        return QStringLiteral("a socket");
    case FolderEntry::Kind::device:
        return QStringLiteral("a device");
    }
    return QString();
}

} // namespace

QString notARegularFile(FolderEntry::Kind kind)
{
    // For a link this gives "not a regular file but a link".
    return QStringLiteral("not a regular file but ") + describeEntryKind(kind);
}

ConfinedFolder::~ConfinedFolder()
{
    // A negative descriptor marks a value that holds no folder, so nothing is closed.
    if (fd_ >= 0)
        ::close(fd_);
}

// The moved-from value gets -1, so the descriptor is closed once, by its new owner.
ConfinedFolder::ConfinedFolder(ConfinedFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&& other) noexcept
{
    // Without the self-move check the descriptor would be closed and then kept.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ConfinedFolder ConfinedFolder::open(const QString& path, QString* problem)
{
    // An empty path fails before any system call.
    if (path.isEmpty()) {
        setProblem(problem, QStringLiteral("no folder"));
        return {};
    }
    // Unlike the child folders, the starting folder is opened by path without O_NOFOLLOW, so a
    // link there is followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setProblem(problem, posixfiles::errorText(errno));
        return {};
    }
    return ConfinedFolder(fd);
}

ConfinedFolder ConfinedFolder::folder(QStringView name, QString* problem) const
{
    return openFolder(name, false, problem);
}

ConfinedFolder ConfinedFolder::makeFolder(QStringView name, QString* problem) const
{
    return openFolder(name, true, problem);
}

ConfinedFolder ConfinedFolder::openFolder(QStringView name, bool make, QString* problem) const
{
    const std::optional<QByteArray> encoded = posixfiles::nameIn(fd_, name, problem);
    if (!encoded)
        return {};
    int fd = ::openat(fd_, encoded->constData(), kFolderFlags);
    // Creation is tried only when opening failed because nothing is there; mode 0700 is asked for,
    // though the umask may narrow it.
    if (fd < 0 && errno == ENOENT && make) {
        if (::mkdirat(fd_, encoded->constData(), S_IRWXU) == 0) {
            fd = ::openat(fd_, encoded->constData(), kFolderFlags);
            // The umask may have taken the owner's bits too.
            if (fd >= 0)
                ::fchmod(fd, S_IRWXU);
        } else if (errno == EEXIST) {
            // Something took the name between the two calls; what is there now is opened with the
            // same flags, so a link or a file is still refused.
            fd = ::openat(fd_, encoded->constData(), kFolderFlags);
        }
    }
    if (fd >= 0) {
        // Success clears the problem, so a caller reusing one string sees no stale message.
        setProblem(problem, QString());
        return ConfinedFolder(fd);
    }
    const int error = errno;
    // A plain absence while not making is no error: the problem stays empty and only the invalid
    // result tells it.
    if (error == ENOENT && !make) {
        setProblem(problem, QString());
    } else if (error == ELOOP || error == ENOTDIR) {
        // A link or something else that is no folder: what it is says more than the error.
        const FolderEntry found = entry(name);
        // If the entry is gone by now the errno text is kept; otherwise a link, for instance,
        // gives "not a folder but a link".
        setProblem(problem, found.kind == FolderEntry::Kind::absent
                                ? posixfiles::errorText(error)
                                : QStringLiteral("not a folder but ") + describeEntryKind(found.kind));
    } else {
        setProblem(problem, posixfiles::errorText(error));
    }
    return {};
}

FolderEntry ConfinedFolder::entry(QStringView name, QString* problem) const
{
    const std::optional<QByteArray> encoded = posixfiles::nameIn(fd_, name, problem);
    if (!encoded)
        return {};
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, not what it leads to.
    if (::fstatat(fd_, encoded->constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT gives an absent entry with an empty problem, as in openFolder(); other errors
        // fill the problem.
        setProblem(problem, errno == ENOENT ? QString() : posixfiles::errorText(errno));
        return {};
    }
    setProblem(problem, QString());
    return entryOf(info);
}

QStringList ConfinedFolder::names() const
{
    QStringList result;
    // A value holding no folder lists nothing instead of failing.
    if (fd_ < 0)
        return result;
    // A descriptor of its own, whose reading position is the listing's.
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return result;
    // fdopendir() takes over the descriptor when it succeeds, so only its failure closes it by
    // hand; closedir() releases both.
    DIR* folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return result;
    }
    while (const dirent* found = ::readdir(folder)) {
        const char* name = found->d_name;
        // The . and .. entries are skipped; names are decoded with the local file-name encoding.
        if (qstrcmp(name, ".") != 0 && qstrcmp(name, "..") != 0)
            result << QFile::decodeName(name);
    }
    ::closedir(folder);
    // Sorted because readdir() gives no fixed order.
    result.sort();
    return result;
}

QStringView ConfinedFolder::temporaryTarget(QStringView name)
{
    // The random part: a 64-bit number in base 36, as QByteArray::number() writes it.
    const qsizetype dot = name.lastIndexOf(u'.');
    // Requires the leading dot, at least one character of target (dot ≥ 2) and 1 to 13 suffix
    // characters, 13 being the most digits a 64-bit number takes in base 36; upper case is
    // refused.
    if (!name.startsWith(u'.') || dot < 2 || name.size() - dot - 1 < 1 || name.size() - dot - 1 > 13)
        return {};
    for (const QChar c : name.mid(dot + 1)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return {};
    }
    // ".notes.txt.k3x9" has its last dot at 10 and gives "notes.txt"; "notes.txt" gives nothing.
    // The result views the argument and lives only as long as it does.
    return name.mid(1, dot - 1);
}

bool ConfinedFolder::removeFile(QStringView name, QString* problem) const
{
    const FolderEntry found = entry(name, problem);
    // Only a regular file is unlinked; an absent name returns false with the problem entry() left,
    // empty for a plain absence.
    if (found.kind != FolderEntry::Kind::file) {
        if (found.kind != FolderEntry::Kind::absent)
            setProblem(problem, notARegularFile(found.kind));
        return false;
    }
    const std::optional<QByteArray> encoded = posixfiles::nameIn(fd_, name, problem);
    // Removes the entry itself: should something else have taken the name meanwhile, a link is
    // removed, never what it leads to.
    if (!encoded || ::unlinkat(fd_, encoded->constData(), 0) != 0) {
        if (encoded)
            setProblem(problem, errno == ENOENT ? QString() : posixfiles::errorText(errno));
        return false;
    }
    setProblem(problem, QString());
    return true;
}

std::optional<FolderEntry> ConfinedFolder::writeFile(QStringView name, QByteArrayView bytes, QString* problem) const
{
    // Each failure sets the problem and returns nothing; the scope guard below then removes the
    // temporary.
    const auto fail = [problem](QString why) -> std::optional<FolderEntry> {
        setProblem(problem, std::move(why));
        return std::nullopt;
    };
    const std::optional<QByteArray> target = posixfiles::nameIn(fd_, name, problem);
    if (!target)
        return std::nullopt;

    // A name of its own beside the target, made here and nowhere else (O_EXCL also refuses a link).
    QByteArray temporary;
    int fd = -1;
    // At most 16 random names; only EEXIST retries, any other open error fails at once.
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        // For a target "a.txt" this gives ".a.txt." and a base-36 number, the form
        // temporaryTarget() recognises.
        temporary = '.' + *target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(fd_, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            return fail(posixfiles::errorText(errno));
    }
    if (fd < 0)
        return fail(QStringLiteral("no temporary name was free"));
    FileDescriptor file(fd);
    bool renamed = false;
    // Runs on every return before the rename; once renamed is set it leaves the new target alone.
    const auto removeTemporary = qScopeGuard([&] {
        if (!renamed)
            ::unlinkat(fd_, temporary.constData(), 0);
    });

    // Loops over short writes and retries on EINTR; a write of zero bytes would never progress, so
    // it fails.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t wrote = ::write(file.get(), bytes.data() + written, std::size_t(bytes.size() - written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return fail(wrote < 0 ? posixfiles::errorText(errno) : QStringLiteral("nothing could be written"));
        written += qsizetype(wrote);
    }
    struct stat info {};
    // The data reaches the disk before the rename, so the target name never points at unwritten
    // bytes; the stat supplies the size and time returned.
    if (::fsync(file.get()) != 0 || ::fstat(file.get(), &info) != 0)
        return fail(posixfiles::errorText(errno));
    // The umask may have taken the owner's bits.
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
        return fail(posixfiles::errorText(errno));
    // A failed close fails the whole write too.
    if (file.close() != 0)
        return fail(posixfiles::errorText(errno));
    // The rename replaces an existing target in one step, so readers see the old content or the
    // new, never a mix.
    if (::renameat(fd_, temporary.constData(), fd_, target->constData()) != 0) {
        const int error = errno;
        const FolderEntry standing = entry(name);
        // A folder at the target gets its own message rather than the bare error text.
        return fail(standing.kind == FolderEntry::Kind::folder ? QStringLiteral("a folder stands in its place")
                                                               : posixfiles::errorText(error));
    }
    // The temporary name no longer exists, so the guard must not unlink it.
    renamed = true;
    // The new name lasts once the folder is on the disk too. Some file systems cannot flush a folder.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return fail(posixfiles::errorText(errno));
    setProblem(problem, QString());
    // The temporary's stat describes the target now.
    return entryOf(info);
}

} // namespace quillery
