#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillery {

// What stands under a name, as the name's own entry: a link is a link, wherever it leads.
struct FolderEntry {
    enum class Kind { absent, file, folder, link, fifo, socket, device };
    Kind kind = Kind::absent;
    // Of a regular file: its size in bytes and when it was last modified (ms since 1970); -1 otherwise.
    qint64 size = -1;
    qint64 modifiedMs = -1;
};

// Why what stands under a file's name is not read as one: "not a regular file but a FIFO".
[[nodiscard]] QString notARegularFile(FolderEntry::Kind kind);

// A folder held open, into which other programs may put anything. What lies in it is reached by
// name through it, one level at a time and never through a link, so that a link, a FIFO or a
// folder found under a name can neither lead a read or a write outside the folder nor hold the
// caller up. The folder itself is found once by its path, links on the way included: that path is
// the user's choice. Blocking; one may be used from several threads at once; moves only.
//
// A name is a single name: one that is empty, "." or ".." or holds a '/' is refused.
class ConfinedFolder {
public:
    // None: every operation fails.
    ConfinedFolder() = default;
    ~ConfinedFolder();
    ConfinedFolder(ConfinedFolder&& other) noexcept;
    ConfinedFolder& operator=(ConfinedFolder&& other) noexcept;

    // The folder at path; none when it cannot be opened as one, and problem says why.
    [[nodiscard]] static ConfinedFolder open(const QString& path, QString* problem = nullptr);

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return isOpen(); }

    // The folder under name. None when no folder stands there: problem is then empty when nothing
    // does, and otherwise says what does ("not a folder but a link") or why it could not be opened.
    [[nodiscard]] ConfinedFolder folder(QStringView name, QString* problem = nullptr) const;
    // The same, but a missing one is made, owner-only (0700).
    [[nodiscard]] ConfinedFolder makeFolder(QStringView name, QString* problem = nullptr) const;

    // What stands under name, not following a link. Absent also when it cannot be looked at; problem
    // then says why.
    [[nodiscard]] FolderEntry entry(QStringView name, QString* problem = nullptr) const;
    // Every name in the folder but "." and "..", in order; empty when it cannot be listed.
    [[nodiscard]] QStringList names() const;

    // Puts bytes under name atomically and durably: they go into a new owner-only (0600) file beside
    // it, which is flushed to the disk and renamed over the name, and the folder is flushed. What
    // stood under the name goes, a link included (never what it leads to), except a folder; after a
    // crash the name holds the old file or the new one, whole. The new file's entry, or none, and
    // problem says why; the temporary file never stays.
    [[nodiscard]] std::optional<FolderEntry> writeFile(QStringView name, QByteArrayView bytes,
                                                       QString* problem = nullptr) const;

    // The name beside which writeFile() makes the temporary file called name (".NAME.<random>"),
    // for finding the ones a crash left; empty when name is not of that form.
    [[nodiscard]] static QStringView temporaryTarget(QStringView name);
    // Removes the regular file under name; anything else that stands there (a link, a folder)
    // stays. False when nothing was removed: problem then says why, empty when no file was there.
    bool removeFile(QStringView name, QString* problem = nullptr) const;

    // For readers that open the folder's files themselves (RegularFileReader); -1 for none.
    [[nodiscard]] int descriptor() const { return fd_; }

private:
    explicit ConfinedFolder(int fd) : fd_(fd) {}
    ConfinedFolder openFolder(QStringView name, bool make, QString* problem) const;

    int fd_ = -1;
};

} // namespace quillery
