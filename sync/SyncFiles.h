#pragma once

#include "sync/HybridClock.h"
#include "sync/WorkflowLineage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

namespace quillery {

// One device's version of one mirrored workflow row. id, name and date are copied from the row's
// first version into every later one; hidden never goes back to false. The stamp orders the records
// one device writes for a row; the lineage says which version of the workflow the record carries
// (for a hidden record, the version that was deleted), none for a record written before records
// carried one.
struct WorkflowRecord {
    QString row;
    QString author;
    QString id;
    QString name;
    qint64 dateMs = 0;
    bool hidden = false;
    QString jsonString;
    Stamp stamp;
    std::optional<WorkflowLineage> lineage;

    friend bool operator==(const WorkflowRecord&, const WorkflowRecord&) = default;
};

// One key of a device's key-value file. A removal is kept as a tombstone so that it travels.
struct KeyValueEntry {
    QVariant value;
    Stamp stamp;
    bool removed = false;

    friend bool operator==(const KeyValueEntry&, const KeyValueEntry&) = default;
};
using KeyValueEntries = std::map<QString, KeyValueEntry>;

// What may stand in a key-value entry: texts, 64-bit integers, doubles, Bools, bytes, and lists and
// string-keyed maps of these.
[[nodiscard]] bool isStorableKeyValue(const QVariant& value);

// Names in the sync folder. Readers take only names of exactly these shapes, so that no name found
// there can reach outside its folder or be mistaken for a temporary or conflict copy.
namespace syncnames {
// An id in the form newUuidString() gives: upper-case hexadecimal, 8-4-4-4-12.
[[nodiscard]] bool isDeviceId(QStringView name);
// "0.json" … "F.json".
[[nodiscard]] bool isShardFileName(QStringView name);
// "<deviceId>.json".
[[nodiscard]] bool isKeyValueFileName(QStringView name);
// The shard of a row key: its first character.
[[nodiscard]] QString shardOf(const QString& rowKey);
[[nodiscard]] QString shardFileName(const QString& shard);
} // namespace syncnames

// The file formats. Readers check everything (format name, version, device, every field's type and
// range) and refuse the whole file on any fault; they never throw. A stamp readers do not take
// (isAcceptableStamp()) is such a fault, and so is a shown record without text; a stamp however far
// ahead of the reader's clock is taken.
inline constexpr int kSyncFileVersion = 1;

// A workflow text longer than this (in UTF-8 bytes) does not travel: a reader skips the record
// (and logs it) as it would a foreign file, and this device keeps such a workflow to itself. A
// record whose name or id is longer is skipped too.
inline constexpr qsizetype kLargestRecordText = qsizetype(16) << 20;

// The rule both shard readers apply to a record whose fields have their types: row and author ids
// of the right shape, a date in range, stamps readers take, and a text where the record shows a
// workflow. lineageText is the record's lineage as stored (none when it has none), which is read
// into record.lineage.
[[nodiscard]] bool isAcceptableRecord(WorkflowRecord& record, const std::optional<QString>& lineageText);

[[nodiscard]] QByteArray writeWorkflowShard(const QString& device, const std::vector<WorkflowRecord>& records);
// Records whose texts are too large are left out of the result; the rest of the file is taken.
// Whole, in memory: see WorkflowShardReader for files of any size.
[[nodiscard]] std::optional<std::vector<WorkflowRecord>> readWorkflowShard(QByteArrayView data, const QString& device);

// How far a device's clock was found ahead of another's (aheadMs), and the stamp or wall-clock
// reading of the device's that showed it (stampMs). A device whose clock reads less than that now
// has been set back since: the lead was of a clock it no longer has.
struct ClockLead {
    qint64 stampMs = 0;
    qint64 aheadMs = 0;

    friend bool operator==(const ClockLead&, const ClockLead&) = default;
};

// What a device's key-value file says of the device besides its entries (members that readers
// before them pass over).
struct DeviceNote {
    // The computer's name, which the copies it keeps carry; empty where the file does not say it.
    QString name;
    // The device's wall clock when it wrote the file; none where the file does not say it.
    std::optional<qint64> clockMs;
    // The devices whose clocks the device found more than kToldClockLeadMs ahead of its own.
    std::map<QString, ClockLead> clocksAhead;
    // The same as the files of a version before this one say it: the devices whose files that
    // version refuses for stamps further ahead of its clock than it took. Read, never written.
    std::map<QString, ClockLead> refusedAhead;

    friend bool operator==(const DeviceNote&, const DeviceNote&) = default;
};
// A longer name refuses the file.
inline constexpr qsizetype kLongestDeviceName = 256;

[[nodiscard]] QByteArray writeKeyValueFile(const QString& device, const KeyValueEntries& entries,
                                           const DeviceNote& note = {});
// note gets what the file says of its device.
[[nodiscard]] std::optional<KeyValueEntries> readKeyValueFile(QByteArrayView data, const QString& device,
                                                              DeviceNote* note = nullptr);

} // namespace quillery
