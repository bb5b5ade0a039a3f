#include "sync/SyncFolder.h"

#include "platform/RegularFile.h"
#include "platform/XdgFolder.h"
#include "sync/ShardReader.h"
#include "sync/SyncLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <tuple>

namespace quillery::syncfolder {

namespace {

const QString kWorkflows = QStringLiteral("workflows");
const QString kKeyValues = QStringLiteral("kv");
const QString kNotValid = QStringLiteral("not a valid file of this version");

QByteArray hashOf(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

bool sameTimes(const KnownFile& a, const KnownFile& b) { return a.size == b.size && a.modifiedMs == b.modifiedMs; }

// Why a file of the sync folder that was there could not be read.
QString problemOf(const RegularFileRead::Outcome outcome, const QString& problem)
{
    return outcome == RegularFileRead::Outcome::Absent ? QStringLiteral("it went away") : problem;
}

// A file read in pieces, hashed as it goes, and refused past kLargestFile bytes. Another device
// may have put a FIFO or a device where the scan found a file: it is refused unopened, never
// waited on.
class HashedFile {
public:
    explicit HashedFile(const QString& path) : file_(path), hash_(QCryptographicHash::Sha256)
    {
        if (file_.outcome() != RegularFileRead::Outcome::Read)
            problem_ = problemOf(file_.outcome(), file_.problem());
        else if (file_.size() > kLargestFile)
            problem_ = kTooLarge;
    }

    WorkflowShardReader::Source source()
    {
        return [this](char* buffer, qint64 size) -> qint64 {
            if (!problem_.isEmpty())
                return -1;
            const qint64 got = file_.read(buffer, size);
            if (got < 0)
                problem_ = file_.problem();
            else if ((read_ += got) > kLargestFile)
                problem_ = kTooLarge;
            if (!problem_.isEmpty())
                return -1;
            hash_.addData(QByteArrayView(buffer, got));
            return got;
        };
    }
    // The hash of what was read; nothing when the file could not be read (problem() says why).
    std::optional<QByteArray> hash() const { return problem_.isEmpty() ? std::optional(hash_.result()) : std::nullopt; }
    const QString& problem() const { return problem_; }
    qint64 bytesRead() const { return read_; }

private:
    inline static const QString kTooLarge = QStringLiteral("the file is too large");
    RegularFileReader file_;
    QCryptographicHash hash_;
    qint64 read_ = 0;
    QString problem_;
};

// A folder that is not a link: a link in the sync folder could lead reads and writes anywhere.
bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// What reading a file whose size or time moved gave: its bytes when they changed, nothing when they
// are the same as last read (only the size and time are new), a problem when it could not be read
// whole.
struct ChangedFile {
    KnownFile file;
    std::optional<QByteArray> data;
    QString problem;
};

ChangedFile readChangedFile(const QString& path, KnownFile file, const KnownFile* known)
{
    RegularFileRead read = readRegularFile(path, kLargestFile);
    if (read.outcome != RegularFileRead::Outcome::Read)
        return {file, std::nullopt, problemOf(read.outcome, read.problem)};
    file.hash = hashOf(read.bytes);
    file.size = read.bytes.size();
    if (known && known->hash == file.hash)
        return {file, std::nullopt, {}};
    return {file, std::move(read.bytes), {}};
}

// Reads and checks a shard in pieces. Its records come with it when they are few enough to hold
// (held counts what the scan holds in all), otherwise a stream to read them again. Nothing when
// the file cannot be read or is no valid shard, and problem says which.
std::optional<ShardRead> readShard(const QString& path, const QString& relative, const QString& device, KnownFile file,
                                   const KnownFile* known, const ScanRequest& request, std::atomic<qsizetype>& held,
                                   QString& problem)
{
    HashedFile source(path);
    ShardContents contents = readWorkflowShard(source.source(), device, request.heldTextsPerFile);
    const std::optional<QByteArray> hash = source.hash();
    if (!hash || !contents.accepted) {
        problem = hash ? kNotValid : source.problem();
        return std::nullopt;
    }
    file.hash = *hash;
    file.size = source.bytesRead();
    if (known && known->hash == file.hash)
        return ShardRead{relative, device, file, {}, true, {}};
    if (contents.skipped)
        qCWarning(lcSync) << "Skipped" << contents.skipped << "workflow records larger than" << kLargestRecordText
                          << "bytes in" << relative;
    if (contents.records) {
        qsizetype texts = 0;
        for (const WorkflowRecord& record : *contents.records)
            texts += recordTexts(record);
        if (held.fetch_add(texts) + texts > request.heldTexts) {
            held.fetch_sub(texts);
            contents.records.reset();
        }
    }
    if (!contents.records)
        return ShardRead{relative, device, file, {}, false,
                         std::make_shared<ShardStream>(path, device, contents.list, file.hash)};
    // In key order the database's indexes take them in one pass (the merge does not depend on the
    // order).
    std::sort(contents.records->begin(), contents.records->end(), [](const WorkflowRecord& a, const WorkflowRecord& b) {
        return std::tie(a.row, a.author) < std::tie(b.row, b.author);
    });
    return ShardRead{relative, device, file, std::move(*contents.records), false, {}};
}

// Runs work(i) for every i below count, on up to four threads (this one among them).
template <typename Work>
void forEachIndexInParallel(std::size_t count, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    const std::size_t threads = std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(drain);
        } catch (const std::system_error&) {
            break;
        }
    }
    drain();
    for (std::thread& helper : helpers)
        helper.join();
}

// Files, FIFOs, devices and sockets: what stands under a file's name is looked at, and skipped
// unless it is a regular file.
constexpr QDir::Filters kFileEntries = QDir::Files | QDir::System;

QStringList entries(const QDir& folder, QDir::Filters kind)
{
    // Links are never followed: a link in the sync folder could point anywhere.
    return folder.entryList(kind | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
}

} // namespace

QString treePath(const QString& syncFolder) { return syncFolder + QStringLiteral("/quillery/v1"); }

QString shardPath(const QString& device, const QString& shard)
{
    return kWorkflows + u'/' + device + u'/' + syncnames::shardFileName(shard);
}

QString keyValuePath(const QString& device) { return kKeyValues + u'/' + device + QStringLiteral(".json"); }

KnownFile statFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch(), {}};
}

ScanResult scan(const ScanRequest& request)
{
    ScanResult result;
    if (request.syncFolder.isEmpty())
        return result;
    const QString tree = treePath(request.syncFolder);
    if (QFileInfo(tree).isSymLink() || QFileInfo(request.syncFolder + QStringLiteral("/quillery")).isSymLink())
        return result;
    if (!QFileInfo(tree).isDir()) {
        // An empty mount point of a folder used before must stay empty.
        if (!request.mayCreateTree || !QFileInfo(request.syncFolder).isDir())
            return result;
        if (!makePrivateFolder(tree + u'/' + kWorkflows) || !makePrivateFolder(tree + u'/' + kKeyValues))
            return result;
        result.treeCreated = true;
    }
    result.treePresent = true;
    const QDir root(tree);

    // The size and time of a file when they moved from what was last read; nothing otherwise. A
    // FIFO, a device or a socket under the name of a file is skipped (and said so): it is never
    // opened.
    auto moved = [&](const QString& relative) -> std::optional<std::pair<KnownFile, const KnownFile*>> {
        const KnownFile file = statFile(root.filePath(relative));
        if (file.size < 0) {
            const QFileInfo info(root.filePath(relative));
            if (info.exists() && !info.isSymLink() && !info.isFile() && !info.isDir())
                result.unreadable.push_back({relative, QStringLiteral("not a regular file")});
            return std::nullopt;
        }
        const auto known = request.knownFiles.find(relative);
        if (known != request.knownFiles.end() && sameTimes(known->second, file))
            return std::nullopt;
        return std::pair{file, known != request.knownFiles.end() ? &known->second : nullptr};
    };
    // Reads one file when its size or time moved; parse says whether its contents are valid.
    auto readChanged = [&](const QString& relative, auto parse) {
        const auto stat = moved(relative);
        if (!stat)
            return;
        const ChangedFile read = readChangedFile(root.filePath(relative), stat->first, stat->second);
        if (!read.problem.isEmpty())
            result.unreadable.push_back({relative, read.problem});
        else
            parse(read.file, read.data);
    };

    result.ownFolderPresent = isRealFolder(root.filePath(kWorkflows + u'/' + request.device));
    result.watchPaths << root.filePath(kKeyValues);
    const QStringList keyValueFiles
        = isRealFolder(root.filePath(kKeyValues)) ? entries(QDir(root.filePath(kKeyValues)), kFileEntries) : QStringList();
    for (const QString& name : keyValueFiles) {
        if (!syncnames::isKeyValueFileName(name))
            continue;
        const QString device = name.left(36);
        if (device == request.device) {
            // Anything else in its place is written over.
            result.ownKeyValuePresent = statFile(root.filePath(keyValuePath(device))).size >= 0;
            continue;
        }
        const QString relative = keyValuePath(device);
        readChanged(relative, [&](const KnownFile& file, const std::optional<QByteArray>& data) {
            if (!data) {
                result.keyValues.push_back({relative, device, file, {}, true});
                return;
            }
            if (std::optional<KeyValueEntries> read = readKeyValueFile(*data, device))
                result.keyValues.push_back({relative, device, file, std::move(*read)});
            else
                result.unreadable.push_back({relative, kNotValid});
        });
    }

    if (!request.includeWorkflows)
        return result;
    result.workflowsScanned = true;
    result.watchPaths << root.filePath(kWorkflows);
    const QDir workflows(root.filePath(kWorkflows));
    if (!isRealFolder(workflows.path()))
        return result;
    struct ShardToRead {
        QString relative;
        QString shard;
        QString device;
        KnownFile file;
        const KnownFile* known = nullptr;
    };
    std::vector<ShardToRead> toRead;
    for (const QString& device : entries(workflows, QDir::Dirs)) {
        if (!syncnames::isDeviceId(device))
            continue;
        result.watchPaths << workflows.filePath(device);
        for (const QString& name : entries(QDir(workflows.filePath(device)), kFileEntries)) {
            if (!syncnames::isShardFileName(name))
                continue;
            const QString shard = name.left(1);
            if (device == request.device)
                result.ownShards.insert(shard);
            const QString relative = shardPath(device, shard);
            if (const auto stat = moved(relative))
                toRead.push_back({relative, shard, device, stat->first, stat->second});
        }
    }
    // Shard by shard across the devices: the versions of a row then follow each other, so that a
    // merge in batches writes the row once instead of once per device.
    std::stable_sort(toRead.begin(), toRead.end(),
                     [](const ShardToRead& a, const ShardToRead& b) { return a.shard < b.shard; });
    // Reading and checking the shards takes most of a first scan: they are spread over a few threads.
    std::vector<std::optional<ShardRead>> reads(toRead.size());
    std::vector<QString> problems(toRead.size());
    std::atomic<qsizetype> held{0};
    forEachIndexInParallel(toRead.size(), [&](std::size_t i) {
        const ShardToRead& shard = toRead[i];
        reads[i] = readShard(root.filePath(shard.relative), shard.relative, shard.device, shard.file, shard.known,
                             request, held, problems[i]);
    });
    for (std::size_t i = 0; i < toRead.size(); ++i) {
        if (toRead[i].device == request.device && !(reads[i] && reads[i]->unchanged))
            result.ownShardsChanged.insert(toRead[i].shard);
        if (reads[i])
            result.shards.push_back(std::move(*reads[i]));
        else
            result.unreadable.push_back({toRead[i].relative, problems[i]});
    }
    return result;
}

struct ShardStream::Reading {
    explicit Reading(const QString& path, const QString& device) : file(path), reader(file.source(), device) {}
    HashedFile file;
    WorkflowShardReader reader;
};

ShardStream::ShardStream(QString path, QString device, int list, QByteArray hash)
    : path_(std::move(path)), device_(std::move(device)), list_(list), hash_(std::move(hash))
{
}

ShardStream::~ShardStream() = default;

std::vector<WorkflowRecord> ShardStream::nextBatch()
{
    std::vector<WorkflowRecord> batch;
    if (ended_)
        return batch;
    if (!reading_)
        reading_ = std::make_unique<Reading>(path_, device_);
    qsizetype texts = 0;
    while (texts < kBatchTexts) {
        std::optional<WorkflowRecord> record = reading_->reader.next();
        if (!record) {
            ended_ = true;
            intact_ = reading_->reader.accepted() && reading_->reader.lists() == list_ + 1
                && reading_->file.hash() == hash_;
            if (!intact_)
                qCWarning(lcSync) << "A shard changed while it was read; it is read again at the next look:" << path_
                                  << reading_->file.problem();
            reading_.reset();
            break;
        }
        if (reading_->reader.list() != list_)
            continue;
        texts += recordTexts(*record);
        batch.push_back(std::move(*record));
    }
    return batch;
}

std::optional<KnownFile> writeOwnFile(const QString& syncFolder, const QString& relativePath, const QByteArray& data,
                                      QString* error)
{
    const auto fail = [&](const QString& reason) -> std::optional<KnownFile> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QString tree = treePath(syncFolder);
    if (syncFolder.isEmpty() || !QFileInfo(tree).isDir())
        return fail(QStringLiteral("the folder is not there"));
    if (!isRealFolder(syncFolder + QStringLiteral("/quillery")) || !isRealFolder(tree))
        return fail(QStringLiteral("the folder is a link"));
    const QString path = tree + u'/' + relativePath;
    // Down from the tree, every folder must be a real one; missing ones are made, never through a
    // link.
    QString folder = tree;
    const QStringList parts = relativePath.split(u'/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += u'/' + parts[i];
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink()) {
            if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return fail(QStringLiteral("a folder could not be made"));
        } else if (!isRealFolder(folder)) {
            return fail(QStringLiteral("the folder is a link"));
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data) != data.size() || !file.commit()) {
        qCWarning(lcSync) << "Could not write" << path << file.errorString();
        return fail(file.errorString());
    }
    KnownFile written = statFile(path);
    written.hash = hashOf(data);
    return written;
}

} // namespace quillery::syncfolder
