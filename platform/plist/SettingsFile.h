#pragma once

#include "base/FileDescriptor.h"
#include "base/Value.h"
#include "platform/RegularFile.h"
#include "platform/plist/PlistValues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillery {

// A settings file on disk: reading it (the forms the settings writers produce in one pass by
// XmlPlistReader, any other through the library, after the shape guards), writing it atomically
// and owner-only, the side files that keep unsaved changes beside it, and setting an unreadable
// file aside.

struct SettingsFileContents {
    enum class Kind { Absent, Readable, Unreadable };
    Kind kind = Kind::Absent;
    // When Readable: the values, when the fast reader took the file, else the library's tree of a
    // dictionary.
    std::optional<Dictionary> values;
    PlistNode root;
    QString problem;
    // When Readable: the file's size in bytes, and the file as it was read.
    qint64 size = 0;
    FileIdentity identity;

    Dictionary takeValues() { return values ? std::move(*values) : toDictionary(root.get()); }
};

// The bytes of the file, or why they cannot be read: kind is Readable when bytes were read.
SettingsFileContents readSettingsBytes(const QString& path, qint64 maxFileSize, QByteArray* fileBytes);
// The file's values, or why they cannot be read: it is larger than maxFileSize, no regular file,
// no property list, nested deeper than the library can parse, standing for more values than its
// size allows or more bytes than maxFileSize, or its root is not a dictionary.
SettingsFileContents readSettingsFile(const QString& path, qint64 maxFileSize);

// Replaces the file atomically with the XML document of root; readers see the old or the new
// contents, never a part. The file is owner-only before anything is written to it. A CR in a text
// is written as "&#13;", which every XML reader reads as a CR (a raw one, as earlier versions wrote
// it, still reads as one here). *written is the document's size in bytes; a document larger than
// maxFileSize is not written (*tooLarge tells so): it could not be read back.
bool writeSettingsFile(const QString& path, plist_t root, qint64 maxFileSize, QString* problem, qint64* written = nullptr,
                       bool* tooLarge = nullptr);
// Why a document larger than maxFileSize is not written.
QString tooLargeProblem(qint64 maxFileSize);
// Makes the settings folder, owner-only, unless it exists.
bool ensureFolder(const QString& folder, QString* problem);
// Renames an unreadable file to "<name>.corrupt-<UTC time>" (plus "-2", "-3"… when taken) and
// gives that copy's path; when a copy kept so before holds the same bytes, the file goes and that
// copy's path is given. No kept copy is ever removed. Empty when the file could not be moved.
QString keepAside(const QString& path);

// Copies the file, byte for byte and owner-only, to a name as keepAside() gives one, and gives
// that copy's path (*made true); when a copy kept before holds the same bytes, no new one stays
// and that one's path is given. Empty when no copy could be made.
QString copyAside(const QString& path, bool* made = nullptr);

// Side files of a settings file, oldest first: "<name>.pending-<UTC time>-<process id>". Each
// process writes its own, so none replaces another's.
QStringList sideFilesOf(const QString& path);
// The name of a side file kept at that time (UTC) by this process.
QString newSideFilePath(const QString& path, const QDateTime& at);

// A side file whose changes this process holds pending: locked (flock) while lock is open, which
// the process's end closes however it ends, so that no other process takes them back too. Its
// holder removes it before it lets go of the lock.
struct HeldSideFile {
    QString path;
    FileDescriptor lock;
};

// Claims the side file at path for this process, before its changes are read. Nothing when another
// process holds it, or when it went meanwhile (its holder saved its changes). Where the file
// system cannot lock, or the file cannot be opened (its reading then tells why), it is claimed
// without a lock.
std::optional<HeldSideFile> claimSideFile(const QString& path);
// Writes the side file at path as writeSettingsFile() writes a settings file, locked before it
// bears its name; nothing when it could not be written.
std::optional<HeldSideFile> writeHeldSideFile(const QString& path, plist_t root, qint64 maxFileSize, QString* problem);

// The library's tree of a property list's bytes, each text XML cannot hold in the form a save
// gives it; nothing, and why, when the shape guards or the library refuse them.
PlistNode parseThroughLibrary(QByteArrayView bytes, qint64 maxFileSize, QString* problem);

} // namespace quillery
