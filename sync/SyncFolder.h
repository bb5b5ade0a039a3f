#pragma once

#include "sync/MirrorStore.h"
#include "sync/SyncFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace quillery {

class ConfinedFolder;

// Folder I/O of sync: blocking, so it runs on the sync thread (inline in tests). Paths inside the
// tree are relative to <sync folder>/quillery/v1 and built only from names that passed the checks of
// syncnames, so nothing found in the folder can steer a path outside it. Every file and folder of
// the tree is reached through a ConfinedFolder: a link found there is never followed, a FIFO
// never opened.
namespace syncfolder {

// Files larger than this are skipped whole.
inline constexpr qint64 kLargestFile = qint64(256) << 20;

[[nodiscard]] QString treePath(const QString& syncFolder);
[[nodiscard]] QString shardPath(const QString& device, const QString& shard);
[[nodiscard]] QString keyValuePath(const QString& device);

struct ScanRequest {
    QString syncFolder;
    QString device;
    // May the tree be made when it is missing (a folder this device has not used yet).
    bool mayCreateTree = false;
    bool includeWorkflows = false;
    // Files whose size and time still match are not read again.
    std::map<QString, KnownFile> knownFiles;
    // Record texts (in UTF-16 units) the result holds, per file and in all. The records of a file
    // past either are read again, in batches, as they are merged.
    qsizetype heldTextsPerFile = qsizetype(8) << 20;
    qsizetype heldTexts = qsizetype(32) << 20;
    // May the temporary files this device's writes left in its own files' folders (a crash between
    // making one and its rename) be removed: only the instance that writes there may.
    bool removeOwnTemporaries = false;
    // Whether this device writes its workflow files (sync is on): otherwise nothing is removed from
    // their folder either.
    bool writesWorkflowFiles = true;
};

// The records of a checked shard too large to hold at once, read again from the file in batches.
// Used on the sync thread only.
class ShardStream {
public:
    // About this much text (in UTF-16 units) a batch holds.
    static constexpr qsizetype kBatchTexts = qsizetype(2) << 20;

    // The shard under name in the device's folder.
    ShardStream(std::shared_ptr<const ConfinedFolder> folder, QString name, QString device, int list, QByteArray hash);
    ~ShardStream();
    ShardStream(const ShardStream&) = delete;
    ShardStream& operator=(const ShardStream&) = delete;

    // The next records of the file, at least one unless none is left.
    [[nodiscard]] std::vector<WorkflowRecord> nextBatch();
    [[nodiscard]] bool ended() const { return ended_; }
    // Once ended: whether the file was read to its end as the bytes that were checked.
    [[nodiscard]] bool intact() const { return intact_; }

private:
    struct Reading;
    std::shared_ptr<const ConfinedFolder> folder_;
    QString name_;
    QString device_;
    int list_;
    QByteArray hash_;
    std::unique_ptr<Reading> reading_;
    bool ended_ = false;
    bool intact_ = false;
};

struct ShardRead {
    QString path;
    QString device;
    KnownFile file;
    std::vector<WorkflowRecord> records;
    // Touched but the same bytes as last read: only the size and time are new.
    bool unchanged = false;
    // Set when the records were too many to hold: they come from here, batch by batch.
    std::shared_ptr<ShardStream> stream;
    // A record of it could not be stored in the mirror: the file is to be read again.
    bool storeFailed = false;
    // The furthest stamp (its milliseconds) of the device's own records merged so far; the merge
    // fills it in.
    qint64 furthestOwnStampMs = 0;
};

struct KeyValueRead {
    QString path;
    QString device;
    KnownFile file;
    KeyValueEntries entries;
    bool unchanged = false;
    DeviceNote note;
};

struct ScanResult {
    bool treePresent = false;
    bool treeCreated = false;
    // The workflow files were looked at: once they are merged, this device has seen what the
    // folder holds.
    bool workflowsScanned = false;
    std::vector<ShardRead> shards;
    std::vector<KeyValueRead> keyValues;
    // Files and folders of the tree that were not read, and why: something else than a file or a
    // folder under their names (a link, a FIFO, a folder at a file's name), or files that changed
    // but could not be read or validated. The last good records of a file stay.
    struct SkippedFile {
        // The full path.
        QString path;
        QString problem;
        // Below the workflows folder, which a scan of the key-value files only does not look at.
        bool workflows = false;
    };
    std::vector<SkippedFile> skipped;
    // The shards of this device's files found in the folder.
    std::set<QString> ownShards;
    bool ownKeyValuePresent = false;
    // The shards of this device's files that could not be read or whose bytes are not those last
    // read or written here.
    std::set<QString> ownShardsChanged;
    // This device's workflow folder is there: it has used the folder before.
    bool ownFolderPresent = false;
    // What a watcher should watch: the workflows folder, each device folder and the key-value folder.
    QStringList watchPaths;
};

[[nodiscard]] ScanResult scan(const ScanRequest& request);

// Tells the files a scan skipped at warning level, once per file and reason: the folder is looked at
// every 30 s and at each change, and a file skipped once is skipped at each look. A file is told
// again once a look in between found it readable or gone. Main thread.
class SkippedFileLog {
public:
    void tell(const ScanResult& result);

private:
    struct Before {
        bool operator()(const ScanResult::SkippedFile& a, const ScanResult::SkippedFile& b) const
        {
            return std::tie(a.path, a.problem) < std::tie(b.path, b.problem);
        }
    };
    std::set<ScanResult::SkippedFile, Before> told_;
};

// Writes one of this device's files atomically and durably (ConfinedFolder::writeFile()), making
// the folders on its way in the tree; whatever stood under its name, a link or a FIFO, is replaced,
// never followed. Refuses to make the tree: when <sync>/quillery/v1 is missing nothing is written,
// and a link on the way leads nowhere. The written file's size and time on success; otherwise error
// says why.
[[nodiscard]] std::optional<KnownFile> writeOwnFile(const QString& syncFolder, const QString& relativePath,
                                                    const QByteArray& data, QString* error = nullptr);

} // namespace syncfolder
} // namespace quillery
