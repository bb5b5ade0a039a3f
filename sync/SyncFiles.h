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
// range) and refuse the whole file on any fault; they never throw. nowMs is the reader's wall
// clock: a stamp further ahead of it than isAcceptableStamp() takes is such a fault, and so is a
// shown record without text.
inline constexpr int kSyncFileVersion = 1;

// A workflow text longer than this (in UTF-8 bytes) does not travel: a reader skips the record
// (and logs it) as it would a foreign file, and this device keeps such a workflow to itself. A
// record whose name or id is longer is skipped too.
inline constexpr qsizetype kLargestRecordText = qsizetype(16) << 20;

// Why a reader refused a file that is otherwise well formed: a stamp further ahead of the reader's
// clock than it takes (isAcceptableStamp()). device made that stamp: the author of a record or of a
// key-value file, or the device of a lineage's entry.
struct ClockRefusal {
    QString device;
    // The furthest of the first refused record's stamps (its milliseconds), and how far ahead of
    // the reader's clock it is.
    qint64 stampMs = 0;
    qint64 aheadMs = 0;

    friend bool operator==(const ClockRefusal&, const ClockRefusal&) = default;
};

// The rule both shard readers apply to a record whose fields have their types: row and author ids
// of the right shape, a date in range, valid stamps, a text where the record shows a workflow, and
// stamps a file read at nowMs may carry (isAcceptableStamp(), isAcceptableLineage()). lineageText is
// the record's lineage as stored (none when it has none), which is read into record.lineage.
// refusal says who made the stamp that refused a record otherwise acceptable.
[[nodiscard]] bool isAcceptableRecord(WorkflowRecord& record, const std::optional<QString>& lineageText, qint64 nowMs,
                                      ClockRefusal* refusal = nullptr);

[[nodiscard]] QByteArray writeWorkflowShard(const QString& device, const std::vector<WorkflowRecord>& records);
// Records whose texts are too large are left out of the result; the rest of the file is taken.
// Whole, in memory: see WorkflowShardReader for files of any size.
// refusal is set where the file's first fault is a stamp ahead (isAcceptableRecord()).
[[nodiscard]] std::optional<std::vector<WorkflowRecord>> readWorkflowShard(QByteArrayView data, const QString& device,
                                                                          qint64 nowMs, ClockRefusal* refusal = nullptr);

// What a device's key-value file says of the device besides its entries (members that readers
// before them pass over).
struct DeviceNote {
    // The computer's name, which the copies it keeps carry; empty where the file does not say it.
    QString name;
    // The devices whose files it refuses for stamps further ahead of its clock than it takes: the
    // furthest such stamp, and how far ahead of its clock that was (ms). A device whose clock has
    // gone back below that stamp since knows the refusal is of stamps it gives no more.
    struct Refused {
        qint64 stampMs = 0;
        qint64 aheadMs = 0;

        friend bool operator==(const Refused&, const Refused&) = default;
    };
    std::map<QString, Refused> refusedAhead;

    friend bool operator==(const DeviceNote&, const DeviceNote&) = default;
};
// A longer name refuses the file.
inline constexpr qsizetype kLongestDeviceName = 256;

[[nodiscard]] QByteArray writeKeyValueFile(const QString& device, const KeyValueEntries& entries,
                                           const DeviceNote& note = {});
// note gets what the file says of its device, also where only its entries are refused; refusal is
// set where entries well formed are refused only for stamps ahead.
[[nodiscard]] std::optional<KeyValueEntries> readKeyValueFile(QByteArrayView data, const QString& device, qint64 nowMs,
                                                              DeviceNote* note = nullptr, ClockRefusal* refusal = nullptr);

} // namespace quillery
