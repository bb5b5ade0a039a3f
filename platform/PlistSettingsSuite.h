#pragma once

#include "platform/SettingsSuite.h"

#include <QByteArrayView>
#include <QDateTime>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace quillery {

class Scheduler;

// A settings suite kept in one XML property-list file.
//
// Reads come from an in-memory cache filled when the suite is opened: the forms the settings
// writers produce are read in one pass by XmlPlistReader, any other through libplist, which alone
// decides what is readable. A change updates the cache at once and is saved saveDelay after the
// first unsaved change, so a burst of changes is one write; synchronize() and destruction save at
// once; setting a key to the value it holds is no change and saves nothing (a list handed over
// with another merge is one: that merge has yet to run). Each save takes a lock file beside the
// settings file and writes the merge: the keys this suite changed or removed since its last save
// win, every other key is taken from the file, so a second process that shares the file (the
// command line, another instance, a tool) loses nothing. The file is read again only when another
// writer replaced or changed it since this suite last read or wrote it (its device, inode, size or
// modification time differ); otherwise the cache holds what it holds. A list handed over with a
// ListMerge goes onto the list the file holds then, as the merge decides, and the merge's notes
// go onto the list under their key in the same write; a value of another type that the file holds
// there is first copied aside with the file (as an unreadable file is, told as one whose key could
// not be read). A value that neither Value nor the JSON forms hold exactly (data, a date, an
// integer above 2^63 - 1, an infinity or NaN) reads as a dictionary holding its element, which a
// save writes back exactly. A text holding a character that an XML document cannot hold (U+0000
// and the other controls XML refuses, a lone surrogate, U+FFFE, U+FFFF) is written as data, which
// reads back as the same text: its UTF-8 when it holds controls only, else a byte 0xFF (which no
// UTF-8 holds) and its UTF-8 with each lone surrogate in its three-byte form; in keys such
// characters become U+FFFD. Every value a save writes, those taken from the file included, goes
// through that conversion, so the file stays well-formed whatever it held. Texts of a binary file
// are read exactly, lone surrogates and U+0000 included. Files are replaced atomically and created
// owner-only (folder 0700, file 0600), side files too.
//
// A file larger than maxFileSize, or a binary one standing for more, is unreadable; a save that
// would write a larger one is refused and told (TooLarge), its changes kept pending until a later
// change (or the program's end) tries again. What a save writes may be far larger than the file
// read (a binary file stores an equal text once, XML writes "&" as "&amp;"): the room reported
// counts what a save of the values would write (after a save refused so, what that save would
// have written onto the file as it stood), and a file that reads but could not be written again is
// told at opening. Texts are written with each CR as "&#13;", so that other XML readers
// keep it; raw CRs of files written before read as CRs.
//
// A save that finds the lock held by another process (even one that was stopped mid-save) or that
// cannot write keeps its changes pending and is tried again through the scheduler, after a delay
// that doubles up to kMaxRetryDelay. When the changes still cannot be written as the program quits
// (saveBeforeQuit()) or the suite is destroyed, they go into a side file of their own beside the settings file
// ("<name>.pending-<UTC time>-<process id>"), which the next suite opened on that file takes back,
// saves and then removes; a read-only suite only reads it. A side file is taken back by one suite
// only: the suite whose changes it keeps holds it locked until it removes it, however it ends
// (killed, say: the lock goes with the process and the next start takes it back), and a suite
// that finds it held leaves it alone and sees its changes in the file once they are saved. Of a list handed over with a merge, the
// side file keeps only what its merge says this process changed (ListMerge::changesToKeep(), if any): the
// next suite gives that back through keptListChanges() rather than as the key's value, and removes
// the side file once a list with a merge was handed over for the key and written (a save of the
// other changes before that replaces it with one that keeps only the list's). Those taken back
// are pending again, so a side file written later holds their changes and replaces them: one side
// file stays, however often the program quits unable to save. The changes of a side file stay
// pending in the suite that wrote it too: should it live on, a later save writes them and removes
// the side file. The first failure of a run of failures and a recovery are told through the save
// notice handler.
//
// A file that exists but cannot be read is never treated as empty and never overwritten: the
// suite starts without its values, reports Corrupt, logs a warning and renames the file to
// "<name>.corrupt-<UTC time>" so the next save starts a new one. Whenever that happens, at opening
// or before a save, it is told as an Unreadable notice and in takeCorruptFileReport().
//
// A read-only suite (the command line) reads the file once and never writes, renames or creates
// anything, not even the lock file; its changes live in memory only.
//
// All members are thread-safe. A delayed save only hands the changes over on the scheduler's thread
// (the main thread): a thread of the suite's own takes a snapshot of the values, which are shared
// and never copied nor changed, and writes the file; changes made meanwhile go with the next save.
// synchronize(), flush() and saveBeforeQuit() save on the calling thread, after the save being
// written, if any. No lock that readers wait on is held during file input and output.
class PlistSettingsSuite final : public SettingsSuite {
public:
    static constexpr std::chrono::milliseconds kDefaultSaveDelay{1000};
    static constexpr std::chrono::milliseconds kDefaultLockWait{2000};
    static constexpr std::chrono::milliseconds kMaxRetryDelay{60000};
    // Larger files are refused unread, so no save writes one.
    static constexpr qint64 kMaxFileSize = qint64(256) * 1024 * 1024;

    struct Options {
        // Where delayed saves run; it must outlive the suite. Without one, changes are saved only
        // by synchronize(), flush() and destruction.
        Scheduler* scheduler = nullptr;
        std::chrono::milliseconds saveDelay = kDefaultSaveDelay;
        // How long one save waits for another process that holds the settings lock.
        std::chrono::milliseconds lockWait = kDefaultLockWait;
        bool readOnly = false;
        // The largest file read; a save that would write a larger one is refused.
        qint64 maxFileSize = kMaxFileSize;
        // Delayed saves write the file on the scheduler's thread itself rather than on the
        // suite's writer thread: for tests that move a ManualScheduler and then look at the file.
        bool writeOnSchedulerThread = false;
        // The time side files are named after (the system's clock when empty): for tests that keep
        // two within one millisecond.
        std::function<QDateTime()> sideFileClock = nullptr;
    };

    // Opens the suite stored at filePath and reads it now.
    PlistSettingsSuite(QString filePath, Options options);
    // Saves pending changes; what cannot be saved goes into the side file.
    ~PlistSettingsSuite() override;

    PlistSettingsSuite(const PlistSettingsSuite&) = delete;
    PlistSettingsSuite& operator=(const PlistSettingsSuite&) = delete;

    std::optional<Value> value(const QString& key) const override;
    void readValue(const QString& key, const std::function<void(const Value*)>& read) const override;
    void setValue(const QString& key, const Value& value) override;
    // Keeps the entries shared until the list is read whole. With a merge, each save writes the
    // list onto the one the file holds then (see ListMerge).
    void setSharedList(const QString& key, SharedValueList entries, std::shared_ptr<ListMerge> merge = {}) override;
    std::optional<SharedValueList> sharedList(const QString& key) const override;
    void readSavedValue(const QString& key, const std::function<void(const Value*)>& read) const override;
    void removeValue(const QString& key) override;
    void synchronize() override;
    SettingsStorageState storageState() const override;
    std::optional<CorruptSettingsFile> takeCorruptFileReport() override;
    void setSaveNoticeHandler(std::function<void(const SettingsSaveNotice&)> handler) override;
    std::optional<qint64> storageRoom() const override;
    quint64 changeStamp() const override;
    // Under the settings lock; the copy is told by the caller.
    std::optional<CorruptSettingsFile> keepUnreadableValueAside(const QString& key, const QString& reason) override;

    // Saves pending changes now. False when they could not be written (the lock was held too long,
    // the disk refused, an unreadable file could not be moved aside): they stay pending and go
    // with the next save. Always true for a read-only suite.
    bool flush();
    // Saves pending changes for a program about to quit, which retries nothing: what cannot be
    // written goes into the side file at once (and stays pending). False when the changes could be
    // kept neither way and are lost.
    bool saveBeforeQuit();
    bool hasPendingChanges() const override;
    bool hasUnsavedChange(const QString& key) const override;

    QString filePath() const override;
    std::vector<Value> keptListChanges(const QString& key) const override;
    bool isReadOnly() const;
    // Every value the cache holds.
    Dictionary values() const;

    // What a read-only suite opened on filePath would hold, except that each element of the array
    // under listKey goes to entry as soon as it is read and the key then holds an empty list, so
    // that a long list is never held whole; dictionary elements come without their value under
    // skippedKey, when one is given, which is read but never built. Nothing when the file cannot be
    // read so exactly (it is absent or unreadable, its form is left to the general reader, or side
    // files of unsaved changes lie beside it); elements already handed over must then be dropped
    // and the file read through a suite. With keepsSkipped, the elements for whose index it answers
    // true keep their value under skippedKey.
    static std::optional<Dictionary> readWithStreamedList(const QString& filePath, const QString& listKey,
                                                          const std::function<void(Value&&)>& entry,
                                                          const QString& skippedKey = {},
                                                          const std::function<bool(std::size_t index)>& keepsSkipped = {});

private:
    struct State;
    // Shared with scheduled saves, which hold it weakly and do nothing once the suite is gone.
    std::shared_ptr<State> state_;
};

// The root of a property list's bytes as the suite reads them through the general library alone
// (nothing when it refuses them), for comparing the fast reader with it.
std::optional<Value> plistValueThroughLibrary(QByteArrayView bytes);

} // namespace quillery
