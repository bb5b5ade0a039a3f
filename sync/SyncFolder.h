#pragma once

#include "sync/MirrorStore.h"
#include "sync/SyncFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quillery {

// Folder I/O of sync: blocking, so it runs on the sync thread (inline in tests). Paths inside the
// tree are relative to <sync folder>/quillery/v1 and built only from names that passed the checks of
// syncnames, so nothing found in the folder can steer a path outside it; links are not followed.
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
};

// The records of a checked shard too large to hold at once, read again from the file in batches.
// Used on the sync thread only.
class ShardStream {
public:
    // About this much text (in UTF-16 units) a batch holds.
    static constexpr qsizetype kBatchTexts = qsizetype(2) << 20;

    ShardStream(QString path, QString device, int list, QByteArray hash);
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
    QString path_;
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
};

struct KeyValueRead {
    QString path;
    QString device;
    KnownFile file;
    KeyValueEntries entries;
    bool unchanged = false;
};

struct ScanResult {
    bool treePresent = false;
    bool treeCreated = false;
    // The workflow files were looked at: once they are merged, this device has seen what the
    // folder holds.
    bool workflowsScanned = false;
    std::vector<ShardRead> shards;
    std::vector<KeyValueRead> keyValues;
    // Files that changed but could not be read or validated, and why; their last good records
    // stay.
    struct SkippedFile {
        QString path;
        QString problem;
    };
    std::vector<SkippedFile> unreadable;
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

// Writes one of this device's files atomically (same folder). Refuses to make the tree: when
// <sync>/quillery/v1 is missing nothing is written. The written file's size and time on success;
// otherwise error says why.
[[nodiscard]] std::optional<KnownFile> writeOwnFile(const QString& syncFolder, const QString& relativePath,
                                                    const QByteArray& data, QString* error = nullptr);

// Size and modification time of a file, -1 each when it cannot be read.
[[nodiscard]] KnownFile statFile(const QString& path);

} // namespace syncfolder
} // namespace quillery
