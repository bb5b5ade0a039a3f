#include "sync/SyncFolder.h"

#include "platform/ConfinedFolder.h"
#include "platform/RegularFile.h"
#include "sync/ShardReader.h"
#include "sync/SyncLogging.h"

#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <tuple>

namespace quillery::syncfolder {

namespace {

const QString kQuillery = QStringLiteral("quillery");
const QString kVersion = QStringLiteral("v1");
const QString kWorkflows = QStringLiteral("workflows");
const QString kKeyValues = QStringLiteral("kv");
const QString kNotValid = QStringLiteral("not a valid file of this version");

QByteArray hashOf(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

bool sameTimes(const KnownFile& a, const KnownFile& b) { return a.size == b.size && a.modifiedMs == b.modifiedMs; }

// A file read in pieces, hashed as it goes, and refused past kLargestFile bytes. Another device
// may have put a link, a FIFO or a device where the scan found a file: it is refused unopened,
// never followed nor waited on.
class HashedFile {
public:
    HashedFile(const ConfinedFolder& folder, const QString& name)
        : file_(folder, name), hash_(QCryptographicHash::Sha256)
    {
        if (file_.outcome() != RegularFileRead::Outcome::Read)
            // Gone meanwhile is no fault of the file: no problem to tell.
            failed(file_.outcome() == RegularFileRead::Outcome::Absent ? QString() : file_.problem());
        else if (file_.size() > kLargestFile)
            failed(kTooLarge);
    }

    WorkflowShardReader::Source source()
    {
        return [this](char* buffer, qint64 size) -> qint64 {
            if (failed_)
                return -1;
            const qint64 got = file_.read(buffer, size);
            if (got < 0)
                failed(file_.problem());
            else if ((read_ += got) > kLargestFile)
                failed(kTooLarge);
            if (failed_)
                return -1;
            hash_.addData(QByteArrayView(buffer, got));
            return got;
        };
    }
    // The hash of what was read; nothing when the file could not be read (problem() says why).
    std::optional<QByteArray> hash() const { return failed_ ? std::nullopt : std::optional(hash_.result()); }
    // Empty also when the file went away.
    const QString& problem() const { return problem_; }
    qint64 bytesRead() const { return read_; }

private:
    void failed(const QString& problem)
    {
        failed_ = true;
        problem_ = problem;
    }

    inline static const QString kTooLarge = QStringLiteral("the file is too large");
    RegularFileReader file_;
    QCryptographicHash hash_;
    qint64 read_ = 0;
    bool failed_ = false;
    QString problem_;
};

// What reading a file whose size or time moved gave: its bytes when they changed, nothing when they
// are the same as last read (only the size and time are new), a problem when it could not be read
// whole.
struct ChangedFile {
    KnownFile file;
    std::optional<QByteArray> data;
    QString problem;
};

std::optional<ChangedFile> readChangedFile(const ConfinedFolder& folder, const QString& name, KnownFile file,
                                          const KnownFile* known)
{
    RegularFileRead read = readRegularFile(folder, name, kLargestFile);
    if (read.outcome == RegularFileRead::Outcome::Absent)
        return std::nullopt;
    if (read.outcome != RegularFileRead::Outcome::Read)
        return ChangedFile{file, std::nullopt, read.problem};
    file.hash = hashOf(read.bytes);
    file.size = read.bytes.size();
    if (known && known->hash == file.hash)
        return ChangedFile{file, std::nullopt, {}};
    return ChangedFile{file, std::move(read.bytes), {}};
}

// The shard under name in a device's folder, to be read.
struct ShardToRead {
    std::shared_ptr<const ConfinedFolder> folder;
    QString name;
    QString relative;
    QString shard;
    QString device;
    KnownFile file;
    const KnownFile* known = nullptr;
};

// Reads and checks a shard in pieces. Its records come with it when they are few enough to hold
// (held counts what the scan holds in all), otherwise a stream to read them again. Nothing when
// the file cannot be read or is no valid shard, and problem says which (nothing when it went away).
std::optional<ShardRead> readShard(const ShardToRead& shard, const ScanRequest& request, std::atomic<qsizetype>& held,
                                   QString& problem)
{
    const QString& relative = shard.relative;
    const QString& device = shard.device;
    HashedFile source(*shard.folder, shard.name);
    ShardContents contents = readWorkflowShard(source.source(), device, request.heldTextsPerFile);
    const std::optional<QByteArray> hash = source.hash();
    if (!hash || !contents.accepted) {
        problem = !hash ? source.problem() : kNotValid;
        return std::nullopt;
    }
    KnownFile file = shard.file;
    file.hash = *hash;
    file.size = source.bytesRead();
    if (shard.known && shard.known->hash == file.hash)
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
                         std::make_shared<ShardStream>(shard.folder, shard.name, device, contents.list, file.hash)};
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

// Where the tree is, when it is there as real folders; otherwise what stands in its way, if anything.
struct TreeOpening {
    ConfinedFolder tree;
    // Relative to the sync folder.
    QString blockedAt;
    QString problem;
};

TreeOpening openTree(const ConfinedFolder& root)
{
    TreeOpening opening;
    const ConfinedFolder quillery = root.folder(kQuillery, &opening.problem);
    if (quillery)
        opening.tree = quillery.folder(kVersion, &opening.problem);
    if (!opening.tree && !opening.problem.isEmpty())
        opening.blockedAt = quillery ? kQuillery + u'/' + kVersion : kQuillery;
    return opening;
}

} // namespace

QString treePath(const QString& syncFolder) { return syncFolder + QStringLiteral("/quillery/v1"); }

QString shardPath(const QString& device, const QString& shard)
{
    return kWorkflows + u'/' + device + u'/' + syncnames::shardFileName(shard);
}

QString keyValuePath(const QString& device) { return kKeyValues + u'/' + device + QStringLiteral(".json"); }

ScanResult scan(const ScanRequest& request)
{
    ScanResult result;
    if (request.syncFolder.isEmpty())
        return result;
    const ConfinedFolder root = ConfinedFolder::open(request.syncFolder);
    if (!root)
        return result;
    const QString treeLocation = treePath(request.syncFolder);
    TreeOpening opening = openTree(root);
    ConfinedFolder tree = std::move(opening.tree);
    if (!tree) {
        if (!opening.blockedAt.isEmpty()) {
            result.skipped.push_back({request.syncFolder + u'/' + opening.blockedAt, opening.problem});
            return result;
        }
        // An empty mount point of a folder used before must stay empty.
        if (!request.mayCreateTree)
            return result;
        tree = root.makeFolder(kQuillery).makeFolder(kVersion);
        if (!tree || !tree.makeFolder(kWorkflows) || !tree.makeFolder(kKeyValues))
            return result;
        result.treeCreated = true;
    }
    result.treePresent = true;

    const auto skip = [&](const QString& relative, const QString& problem, bool workflows) {
        result.skipped.push_back({treeLocation + u'/' + relative, problem, workflows});
    };
    // The folder under name, when one is there; what stands there otherwise is skipped.
    const auto folderIn = [&](const ConfinedFolder& parent, const QString& name, const QString& relative,
                              bool workflows) {
        QString problem;
        ConfinedFolder folder = parent.folder(name, &problem);
        if (folder)
            result.watchPaths << treeLocation + u'/' + relative;
        else if (!problem.isEmpty())
            skip(relative, problem, workflows);
        return folder;
    };
    // The size and time of a file when they moved from what was last read; nothing otherwise. What
    // is not a regular file (a link, a FIFO, a device, a folder) is skipped: it is never opened.
    // isFile tells which it was.
    const auto moved = [&](const ConfinedFolder& folder, const QString& name, const QString& relative, bool workflows,
                           bool* isFile = nullptr) -> std::optional<std::pair<KnownFile, const KnownFile*>> {
        QString problem;
        const FolderEntry found = folder.entry(name, &problem);
        if (isFile)
            *isFile = found.kind == FolderEntry::Kind::file;
        if (found.kind != FolderEntry::Kind::file) {
            if (found.kind != FolderEntry::Kind::absent)
                skip(relative, notARegularFile(found.kind), workflows);
            else if (!problem.isEmpty())
                skip(relative, problem, workflows);
            return std::nullopt;
        }
        const KnownFile file{found.size, found.modifiedMs, {}};
        const auto known = request.knownFiles.find(relative);
        if (known != request.knownFiles.end() && sameTimes(known->second, file))
            return std::nullopt;
        return std::pair{file, known != request.knownFiles.end() ? &known->second : nullptr};
    };

    QString workflowsProblem;
    const ConfinedFolder workflows = tree.folder(kWorkflows, &workflowsProblem);
    result.ownFolderPresent = workflows.entry(request.device).kind == FolderEntry::Kind::folder;

    // A temporary file of this device's own writes, left when it died before the rename. Only a
    // regular file: anything else under such a name was put there by another program.
    const auto removeLeftover = [&](const ConfinedFolder& folder, const QString& name, const QString& relative) {
        if (!request.removeOwnTemporaries || folder.entry(name).kind != FolderEntry::Kind::file)
            return;
        QString problem;
        if (folder.removeFile(name, &problem))
            qCDebug(lcSync) << "Removed a temporary file a crash left:" << relative;
        else if (!problem.isEmpty())
            qCWarning(lcSync) << "Could not remove a temporary file a crash left:" << relative << "-" << problem;
    };
    const QString ownKeyValueName = request.device + QStringLiteral(".json");

    const ConfinedFolder keyValues = folderIn(tree, kKeyValues, kKeyValues, false);
    for (const QString& name : keyValues.names()) {
        if (ConfinedFolder::temporaryTarget(name) == ownKeyValueName)
            removeLeftover(keyValues, name, kKeyValues + u'/' + name);
        if (!syncnames::isKeyValueFileName(name))
            continue;
        const QString device = name.left(36);
        const QString relative = keyValuePath(device);
        if (device == request.device) {
            // Anything else in its place is written over, but said.
            const FolderEntry own = keyValues.entry(name);
            result.ownKeyValuePresent = own.kind == FolderEntry::Kind::file;
            if (!result.ownKeyValuePresent && own.kind != FolderEntry::Kind::absent)
                skip(relative, notARegularFile(own.kind), false);
            continue;
        }
        const auto stat = moved(keyValues, name, relative, false);
        if (!stat)
            continue;
        const std::optional<ChangedFile> read = readChangedFile(keyValues, name, stat->first, stat->second);
        if (!read)
            continue;
        if (!read->problem.isEmpty())
            skip(relative, read->problem, false);
        else if (!read->data)
            result.keyValues.push_back({relative, device, read->file, {}, true, {}});
        else if (DeviceNote note; std::optional<KeyValueEntries> entries = readKeyValueFile(*read->data, device, &note))
            result.keyValues.push_back({relative, device, read->file, std::move(*entries), false, std::move(note)});
        else
            skip(relative, kNotValid, false);
    }

    if (!request.includeWorkflows)
        return result;
    result.workflowsScanned = true;
    if (workflows)
        result.watchPaths << treeLocation + u'/' + kWorkflows;
    else if (!workflowsProblem.isEmpty())
        skip(kWorkflows, workflowsProblem, true);
    std::vector<ShardToRead> toRead;
    for (const QString& device : workflows.names()) {
        if (!syncnames::isDeviceId(device))
            continue;
        const auto folder
            = std::make_shared<const ConfinedFolder>(folderIn(workflows, device, kWorkflows + u'/' + device, true));
        for (const QString& name : folder->names()) {
            if (device == request.device && request.writesWorkflowFiles
                && syncnames::isShardFileName(ConfinedFolder::temporaryTarget(name)))
                removeLeftover(*folder, name, kWorkflows + u'/' + device + u'/' + name);
            if (!syncnames::isShardFileName(name))
                continue;
            const QString shard = name.left(1);
            const QString relative = shardPath(device, shard);
            bool isFile = false;
            const auto stat = moved(*folder, name, relative, true, &isFile);
            // Only a file counts: anything else in its place is written over.
            if (device == request.device && isFile)
                result.ownShards.insert(shard);
            if (stat)
                toRead.push_back({folder, name, relative, shard, device, stat->first, stat->second});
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
    forEachIndexInParallel(toRead.size(), [&](std::size_t i) { reads[i] = readShard(toRead[i], request, held, problems[i]); });
    for (std::size_t i = 0; i < toRead.size(); ++i) {
        if (toRead[i].device == request.device && !(reads[i] && reads[i]->unchanged))
            result.ownShardsChanged.insert(toRead[i].shard);
        if (reads[i])
            result.shards.push_back(std::move(*reads[i]));
        else if (!problems[i].isEmpty())
            skip(toRead[i].relative, problems[i], true);
    }
    return result;
}

struct ShardStream::Reading {
    Reading(const ConfinedFolder& folder, const QString& name, const QString& device)
        : file(folder, name), reader(file.source(), device)
    {
    }
    HashedFile file;
    WorkflowShardReader reader;
};

ShardStream::ShardStream(std::shared_ptr<const ConfinedFolder> folder, QString name, QString device, int list,
                         QByteArray hash)
    : folder_(std::move(folder)), name_(std::move(name)), device_(std::move(device)), list_(list), hash_(std::move(hash))
{
}

ShardStream::~ShardStream() = default;

std::vector<WorkflowRecord> ShardStream::nextBatch()
{
    std::vector<WorkflowRecord> batch;
    if (ended_)
        return batch;
    if (!reading_)
        reading_ = std::make_unique<Reading>(*folder_, name_, device_);
    qsizetype texts = 0;
    while (texts < kBatchTexts) {
        std::optional<WorkflowRecord> record = reading_->reader.next();
        if (!record) {
            ended_ = true;
            intact_ = reading_->reader.accepted() && reading_->reader.lists() == list_ + 1
                && reading_->file.hash() == hash_;
            if (!intact_)
                qCWarning(lcSync) << "A shard changed while it was read; it is read again at the next look:"
                                  << shardPath(device_, name_.left(1)) << reading_->file.problem();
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
        qCWarning(lcSync) << "Could not write" << relativePath << "in" << syncFolder << "-" << reason;
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QString problem;
    const ConfinedFolder root = ConfinedFolder::open(syncFolder, &problem);
    TreeOpening opening = root ? openTree(root) : TreeOpening{};
    if (!opening.tree) {
        if (!opening.blockedAt.isEmpty())
            return fail(opening.blockedAt + QStringLiteral(": ") + opening.problem);
        return fail(QStringLiteral("the folder is not there"));
    }
    // Down from the tree, every folder must be a real one; missing ones are made.
    ConfinedFolder folder = std::move(opening.tree);
    const QStringList parts = relativePath.split(u'/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder = folder.makeFolder(parts[i], &problem);
        if (!folder)
            return fail(parts.mid(0, i + 1).join(u'/') + QStringLiteral(": ") + problem);
    }
    const std::optional<FolderEntry> written = folder.writeFile(parts.back(), data, &problem);
    if (!written)
        return fail(relativePath + QStringLiteral(": ") + problem);
    return KnownFile{written->size, written->modifiedMs, hashOf(data)};
}

void SkippedFileLog::tell(const ScanResult& result)
{
    decltype(told_) now;
    // What the scan did not look at stays told.
    for (const ScanResult::SkippedFile& file : told_) {
        if (!result.treePresent || (file.workflows && !result.workflowsScanned))
            now.insert(file);
    }
    for (const ScanResult::SkippedFile& file : result.skipped) {
        if (!told_.count(file))
            qCWarning(lcSyncProblems).noquote() << "Skipped in the sync folder:" << file.path << "-" << file.problem;
        now.insert(file);
    }
    told_ = std::move(now);
}

} // namespace quillery::syncfolder
