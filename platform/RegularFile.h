#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillery {

class ConfinedFolder;

// Which file a path names and which of its contents, as far as the file system tells without
// reading it: its device and inode, size and modification time. Two looks that give the same
// identity saw the same contents, unless a writer kept the size and the time to the nanosecond.
struct FileIdentity {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what path names now (a link followed); exists is false when nothing is there.
// Nothing when it cannot be told (a folder on the way that cannot be searched).
std::optional<FileIdentity> fileIdentityOf(const QString& path);

// The bytes of a file that anyone may have put in its place: a FIFO, a device or a folder must not
// hang the reader nor be read. Its type is looked at before it is opened, it is opened without
// blocking, and only a regular file no larger than maxSize is read (at most one byte past it, in
// case it grows meanwhile).
struct RegularFileRead {
    enum class Outcome {
        Read,    // bytes holds the whole file
        Absent,  // nothing is there (a folder on the way that cannot be searched is not absent)
        Refused, // something is there but was not read; problem says why
    };
    Outcome outcome = Outcome::Absent;
    QByteArray bytes;
    QString problem;
    // When Read: the file as it was opened.
    FileIdentity identity;
};

RegularFileRead readRegularFile(const QString& path, qint64 maxSize);
// The same for the file under name in a folder others write to: a link there is refused, not
// followed (see ConfinedFolder).
RegularFileRead readRegularFile(const ConfinedFolder& folder, QStringView name, qint64 maxSize);

// The same file opened for reading in pieces (to hash or parse it as it comes), after the same
// checks: outcome() is Read once it is open, Absent or Refused (problem() says why) otherwise. The
// reader never reads more than the caller asks for; a limit on the size is the caller's.
class RegularFileReader {
public:
    explicit RegularFileReader(const QString& path);
    // The file under name in the folder, a link there refused.
    RegularFileReader(const ConfinedFolder& folder, QStringView name);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    [[nodiscard]] RegularFileRead::Outcome outcome() const { return outcome_; }
    [[nodiscard]] const QString& problem() const { return problem_; }
    // The size of the file when it was opened; -1 when it is not open.
    [[nodiscard]] qint64 size() const { return size_; }
    // The file as it was opened.
    [[nodiscard]] const FileIdentity& identity() const { return identity_; }
    // Fills buffer with up to size bytes: how many, 0 at the end, negative on a read error
    // (problem() then says why) or when the file is not open.
    qint64 read(char* buffer, qint64 size);

private:
    void open(int folder, const QByteArray& name, bool followLink);

    int fd_ = -1;
    RegularFileRead::Outcome outcome_ = RegularFileRead::Outcome::Absent;
    QString problem_;
    qint64 size_ = -1;
    FileIdentity identity_;
};

} // namespace quillery
