// The readers of the files other devices leave in the sync folder: a shard of workflow records and
// a key-value file. Whatever is read must be written back and read again to the same records, and
// the shard reader that takes a file in pieces must come to what the whole-file reader does (in
// pieces of 1 to 13 bytes by the input's length, and in whole pieces).
//
// The first byte of an input chooses what the rest is:
//   'w'    a workflow shard;
//   'k'    a key-value file;
//   other  the same bytes as both.
// The files are read as the device "0A1B2C3D-0000-4000-8000-00000000000A"'s.

#include "FuzzSupport.h"

#include "sync/ShardReader.h"
#include "sync/SyncFiles.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

namespace {

const QString kDevice = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");

void checkShard(QByteArrayView data)
{
    const std::optional<std::vector<WorkflowRecord>> records = readWorkflowShard(data, kDevice);
    for (const qsizetype piece : {1 + data.size() % 13, WorkflowShardReader::kPieceBytes}) {
        const ShardContents streamed
            = readWorkflowShard(WorkflowShardReader::memorySource(data, piece), kDevice, qsizetype(1) << 40);
        if (streamed.accepted != records.has_value() || (records && streamed.records != records))
            fuzz::fail("the shard read in pieces differs from the whole file", fuzz::hex(data));
    }
    if (!records)
        return;
    for (const WorkflowRecord& record : *records) {
        if (!syncnames::isDeviceId(record.row) || !syncnames::isDeviceId(record.author)
            || !isAcceptableStamp(record.stamp) || (record.lineage && !isAcceptableLineage(*record.lineage)))
            fuzz::fail("a shard record passed with a bad row key, author or stamp", record.row);
        if (!record.hidden && record.jsonString.isEmpty())
            fuzz::fail("a shown shard record passed without text", record.row);
    }
    const std::optional<std::vector<WorkflowRecord>> again = readWorkflowShard(writeWorkflowShard(kDevice, *records), kDevice);
    if (!again || *again != *records)
        fuzz::fail("a shard read back differently", fuzz::hex(data));
}

void checkKeyValues(QByteArrayView data)
{
    DeviceNote note;
    const std::optional<KeyValueEntries> entries = readKeyValueFile(data, kDevice, &note);
    if (!entries)
        return;
    for (const auto& [key, entry] : *entries) {
        if (!isAcceptableStamp(entry.stamp))
            fuzz::fail("a key-value entry passed with a stamp readers do not take", key);
    }
    if (note.name.size() > kLongestDeviceName)
        fuzz::fail("a key-value file passed with a name too long", fuzz::hex(data));
    // What the versions before this one said is read, never written.
    DeviceNote written = note;
    written.refusedAhead.clear();
    DeviceNote noteAgain;
    const std::optional<KeyValueEntries> again = readKeyValueFile(writeKeyValueFile(kDevice, *entries, note), kDevice, &noteAgain);
    if (!again || *again != *entries || noteAgain != written)
        fuzz::fail("a key-value file read back differently", fuzz::hex(data));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] != 'k')
        checkShard(rest);
    if (data[0] != 'w')
        checkKeyValues(rest);
    return 0;
}
