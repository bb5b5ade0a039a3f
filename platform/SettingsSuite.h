#pragma once

#include "base/Value.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillery {

// What a suite found in storage when it was opened.
enum class SettingsStorageState {
    Fresh,   // nothing stored yet: a first start
    Loaded,  // the stored settings were read
    Corrupt, // a stored file exists but could not be read; the suite started without its values
};

// A settings file that could not be read. It is never overwritten: it was renamed to keptAsidePath
// (empty when it could not be moved, or by a read-only suite, which leaves it where it is). With a
// key, the file was read but the value under that key was not what its reader reads: the file was
// copied to keptAsidePath as it was, and the key starts anew.
struct CorruptSettingsFile {
    QString path;
    QString keptAsidePath;
    QString reason;
    QString key;

    friend bool operator==(const CorruptSettingsFile&, const CorruptSettingsFile&) = default;
};

// Something about saving that the user should hear of.
struct SettingsSaveNotice {
    enum class Kind {
        // Changes could not be written (another process holds the settings, the disk refused);
        // they are kept and saving is tried again.
        Deferred,
        // Changes that could not be written when the program last quit were kept beside the
        // settings file and have been taken back.
        Recovered,
        // The settings file could not be read; takeCorruptFileReport() tells where it was kept.
        Unreadable,
        // The settings take more than a save may write: the file read holds more than that once
        // written again, or changes would make it so. They can be read, but no change is saved
        // until they take less; excess says by how many bytes.
        TooLarge,
    };
    Kind kind = Kind::Deferred;
    QString path;
    QString reason;
    qint64 excess = 0;

    friend bool operator==(const SettingsSaveNotice&, const SettingsSaveNotice&) = default;
};

// An entry of a list handed to a suite: a value, or the making of one deferred to whoever reads
// it first (for a save, the suite's writer thread), so that the thread handing the list over does
// not convert it. make is called at most once, on any thread.
class ListEntry {
public:
    explicit ListEntry(Value value) : value_(std::move(value)) { std::call_once(made_, [] {}); }
    explicit ListEntry(std::function<Value()> make) : make_(std::move(make)) {}
    // An element of a value held elsewhere, which the entry keeps alive: no copy is made.
    ListEntry(std::shared_ptr<const Value> holder, const Value& element)
        : holder_(std::move(holder)), element_(&element)
    {
    }

    ListEntry(const ListEntry&) = delete;
    ListEntry& operator=(const ListEntry&) = delete;

    // Any thread.
    const Value& value() const;

private:
    mutable std::once_flag made_;
    mutable std::function<Value()> make_;
    mutable Value value_;
    std::shared_ptr<const Value> holder_;
    const Value* element_ = nullptr;
};

// The entries of a list value held elsewhere, sharing it rather than copying its elements.
std::vector<std::shared_ptr<const ListEntry>> entriesOf(const std::shared_ptr<const Value>& list);

// The entries of a list handed to a suite without being copied.
using SharedValueList = std::vector<std::shared_ptr<const ListEntry>>;

// How a list handed to a suite goes onto the list its file holds when a save writes it, so that a
// save writes what its own process changed and keeps what another process wrote there meanwhile.
class ListMerge {
public:
    virtual ~ListMerge() = default;
    // On the thread that saves, holding the lock that keeps the file's other writers out: the list
    // to write, given the list the file holds under the key now (null when the file or the key is
    // absent, or holds no list), whose entries it may take. Nothing when the key cannot be written
    // now; problem then says why, and the save waits as any save that failed.
    virtual std::optional<SharedValueList> merged(const SharedValueList* inFile, QString* problem) = 0;
    // The file holds what the last merged() gave. Same thread, same lock.
    virtual void written() = 0;
    // What this process changed in the list since the file last held it, in a form of the merge's
    // own, for a side file that keeps the changes no save could write (see keptListChanges()); null
    // when there is nothing to keep. Any thread.
    virtual Value changesToKeep() const = 0;

    // Notes of what the last merged() did that the user must be told (a copy kept, say), which the
    // same write appends to the list under key: written with what they tell of, they outlast a
    // program that ends before telling them. Same thread, same lock, after merged().
    struct Notes {
        QString key;
        ValueList entries;
    };
    virtual Notes notes() const { return {}; }
};

// One suite of the user's settings (the standard suite or the app-group suite): string keys with
// property-list values (Bools, 64-bit integers, doubles, texts, lists, dictionaries).
// Thread-safe. Typed getters give the usual defaults for an absent or mistyped key.
class SettingsSuite {
public:
    virtual ~SettingsSuite() = default;

    virtual std::optional<Value> value(const QString& key) const = 0;
    // Calls read with the stored value, or null when the key is absent, without copying it: for
    // values too large to copy (a long workflow list). read must not call back into the suite.
    virtual void readValue(const QString& key, const std::function<void(const Value*)>& read) const;
    // A null value removes the key: property lists cannot hold one.
    virtual void setValue(const QString& key, const Value& value) = 0;
    // Sets key to the list of the entries (null ones left out). A suite may keep the entries
    // shared rather than copy them, so that handing over a long list costs a pointer per entry.
    // A suite kept in a file that others may write saves the list through merge, when one is given.
    virtual void setSharedList(const QString& key, SharedValueList entries, std::shared_ptr<ListMerge> merge = {});
    // The list under key as entries that share its elements with the suite rather than copy them;
    // nothing when the key is absent or holds no list. The entries stay as they are whatever the
    // suite holds later.
    virtual std::optional<SharedValueList> sharedList(const QString& key) const;
    // Calls read with the value the storage held under key when it was last read or written, the
    // changes not saved yet left out (null: absent). Same rules as readValue().
    virtual void readSavedValue(const QString& key, const std::function<void(const Value*)>& read) const
    {
        readValue(key, read);
    }
    virtual void removeValue(const QString& key) = 0;
    // Writes pending changes to storage now.
    virtual void synchronize() = 0;

    // Whether the suite's storage held settings, none, or an unreadable file. Callers that seed
    // defaults on a first start check for Fresh: a Corrupt suite is empty too, yet not new.
    virtual SettingsStorageState storageState() const { return SettingsStorageState::Loaded; }
    // The unreadable file, reported once so that the app tells the user once; later calls give
    // nothing until another file has to be kept aside.
    virtual std::optional<CorruptSettingsFile> takeCorruptFileReport() { return std::nullopt; }
    // Installs who hears of save notices (once per episode: a deferral is told again only after a
    // save succeeded). Notices raised before a handler was installed are delivered on installing.
    // The handler may be called on any thread that saves or opens the suite.
    virtual void setSaveNoticeHandler(std::function<void(const SettingsSaveNotice&)> handler) { (void)handler; }

    // The bytes its storage can still take before a save would pass what the suite can read back:
    // its limit less what a save of its values, the changes not saved yet included, would write,
    // whatever form the storage was read from; below zero when such a save would be refused.
    // Nothing for a suite without such a limit.
    virtual std::optional<qint64> storageRoom() const { return std::nullopt; }
    // Whether changes are waiting to be written to storage.
    virtual bool hasPendingChanges() const { return false; }
    // Whether the value under key was changed since the storage was last read or written.
    virtual bool hasUnsavedChange(const QString& key) const
    {
        (void)key;
        return false;
    }
    // Moves on with every change made through this suite (a value set to the one it holds is no
    // change), so that whoever counts the room a change takes can tell a change it did not count.
    virtual quint64 changeStamp() const = 0;
    // The value under key is not what its reader reads (a list of another type, say): keeps a copy
    // of the storage as it is now, byte for byte, beside it, and gives it as an unreadable file with
    // that key. Nothing when no copy could be made: then key must not be written over. A suite kept
    // in memory has nothing to copy and gives a report without paths.
    virtual std::optional<CorruptSettingsFile> keepUnreadableValueAside(const QString& key, const QString& reason)
    {
        return CorruptSettingsFile{filePath(), QString(), reason, key};
    }
    // The file the suite is kept in, as notices name it; empty for a suite kept in memory.
    virtual QString filePath() const { return {}; }
    // The changes of the list under key that earlier processes could not save and kept beside the
    // storage (each a ListMerge::changesToKeep() form), oldest first. They are not in the key's
    // value: whoever merges the list takes them back onto it and hands the list over with a merge,
    // whose own changes stand for them from then on.
    virtual std::vector<Value> keptListChanges(const QString& key) const
    {
        (void)key;
        return {};
    }

    bool contains(const QString& key) const { return value(key).has_value(); }
    // false when absent or not a Bool.
    bool boolValue(const QString& key) const;
    // 0 when absent or not an integer.
    qint64 integerValue(const QString& key) const;
    // Nothing unless the stored value is text.
    std::optional<QString> stringValue(const QString& key) const;
};

// A suite that lives in memory only: for tests, and for programs that must not write settings.
class MemorySettingsSuite final : public SettingsSuite {
public:
    MemorySettingsSuite() = default;
    explicit MemorySettingsSuite(Dictionary values) : values_(std::move(values)) {}

    std::optional<Value> value(const QString& key) const override;
    void readValue(const QString& key, const std::function<void(const Value*)>& read) const override;
    void setValue(const QString& key, const Value& value) override;
    void removeValue(const QString& key) override;
    void synchronize() override {}
    SettingsStorageState storageState() const override;
    std::optional<CorruptSettingsFile> takeCorruptFileReport() override;
    std::optional<qint64> storageRoom() const override;
    quint64 changeStamp() const override;

    Dictionary values() const;
    // Lets tests stand in for a suite whose file was absent or unreadable.
    void setStorageState(SettingsStorageState state, std::optional<CorruptSettingsFile> report = std::nullopt);
    // Lets tests stand in for a suite with a limit, full below zero; nothing (no limit) at first.
    void setStorageRoom(std::optional<qint64> room);

private:
    mutable std::mutex mutex_;
    Dictionary values_;
    SettingsStorageState state_ = SettingsStorageState::Loaded;
    std::optional<CorruptSettingsFile> report_;
    std::optional<qint64> room_;
    quint64 changes_ = 0;
};

} // namespace quillery
