/*
 * Writes and reads the two JSON sync file kinds, workflow shards and key-value files, each headed
 * by a format, a version and a device that a read must match. Writing builds a JSON tree from
 * records, or from QVariant values tagged with their kind, and hands it to json::write in compact
 * form. Reading parses the whole text and checks each member's type and range. It rejects the
 * whole file at the first malformed entry, except workflow records with oversized texts, which are
 * skipped. The syncnames helpers check file names and device ids; record fields are checked with
 * them too.
 */
#include "sync/SyncFiles.h"

#include "base/Base64.h"
#include "base/Json.h"
#include "sync/SyncLogging.h"

#include <QVariantList>
#include <QVariantMap>

namespace quillery {

namespace {

using json::Json;

constexpr const char* kWorkflowsFormat = "quillery-workflows";
constexpr const char* kKeyValueFormat = "quillery-keyvalue";

// Only digits and uppercase A to F pass; lowercase a to f fail.
bool isUpperHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// Callers check that the value is a string before calling this.
QString text(const Json& value) { return json::toText(value.get_ref<const std::string&>()); }
std::string utf8(const QString& value) { return value.toStdString(); }

// Written as a two-element array [ms, counter], the form readStamp reads back.
Json stampJson(const Stamp& stamp) { return Json::array({stamp.ms, stamp.counter}); }

// The stamp of a file's entry when it has the form of one: two integers.
std::optional<Stamp> readStamp(const Json& value)
{
    // Any other shape, such as [1, 2, 3] or [1.5, 0], is refused.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() || !value[1].is_number_integer())
        return std::nullopt;
    // Only values held as unsigned are bounded here. Signed values outside the stamp range pass
    // and are left to the isAcceptableStamp checks the callers make.
    if (value[0].is_number_unsigned() || value[1].is_number_unsigned()) {
        // Beyond the signed range: certainly out of range.
        if (value[0].get<std::uint64_t>() > std::uint64_t(kLatestStampMs)
            || value[1].get<std::uint64_t>() > std::uint64_t(kLargestStampCounter))
            return std::nullopt;
    }
    return Stamp{value[0].get<qint64>(), value[1].get<qint64>()};
}

const Json* member(const Json& object, const char* key)
{
    const auto found = object.find(key);
    // Null for a missing key, so callers can tell an absent member from one of the wrong type.
    return found == object.end() ? nullptr : &*found;
}

bool isString(const Json* value) { return value && value->is_string(); }

// The header every file starts with; false when the format, version or device does not fit.
bool headerFits(const Json& root, const char* format, const QString& device)
{
    if (!root.is_object())
        return false;
    const Json* name = member(root, "format");
    const Json* version = member(root, "version");
    const Json* author = member(root, "device");
    // The version must be a signed integer equal to kSyncFileVersion. The device named inside must
    // equal the one the caller expects, so one device's file is not taken as another's.
    return isString(name) && name->get<std::string>() == format && version && version->is_number_integer()
        && !version->is_number_unsigned() && version->get<qint64>() == kSyncFileVersion && isString(author)
        && text(*author) == device;
}

std::optional<QByteArray> written(const Json& root)
{
    // Compact output in the tree's own key order. A failed write gives nothing, which both writers
    // turn into an empty QByteArray.
    return json::write(root, {.pretty = false, .sortedKeys = false, .escapeSlashes = false});
}

Json taggedValue(const QVariant& value)
{
    // Each value becomes a one-member object naming its kind, so the string "a" becomes {"string":
    // "a"}. Lists and maps are tagged element by element.
    switch (value.typeId()) {
    case QMetaType::QString:
        return {{"string", utf8(value.toString())}};
    case QMetaType::Bool:
        return {{"bool", value.toBool()}};
    case QMetaType::Int:
    case QMetaType::LongLong:
    // UInt is widened to qint64 alongside the signed kinds, so it reads back as a qint64.
    case QMetaType::UInt:
        return {{"integer", value.toLongLong()}};
    case QMetaType::Double:
        return {{"double", value.toDouble()}};
    case QMetaType::QByteArray:
        // Bytes are written as Base64 text.
        return {{"data", value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant& element : value.toList())
            list.push_back(taggedValue(element));
        return {{"list", list}};
    }
    case QMetaType::QVariantMap: {
        Json map = Json::object();
        const QVariantMap dictionary = value.toMap();
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
            map[utf8(it.key())] = taggedValue(it.value());
        return {{"dictionary", map}};
    }
    default:
        // Other types give an empty object, which readTaggedValue refuses. isStorableKeyValue
        // refuses the same types beforehand.
        return Json::object();
    }
}

std::optional<QVariant> readTaggedValue(const Json& tagged)
{
    // Exactly one member, the kind tag: {} fails, and so does an object with two tags.
    if (!tagged.is_object() || tagged.size() != 1)
        return std::nullopt;
    const std::string& kind = tagged.begin().key();
    const Json& value = tagged.begin().value();
    if (kind == "string" && value.is_string())
        return QVariant(text(value));
    if (kind == "bool" && value.is_boolean())
        return QVariant(value.get<bool>());
    // Integers held only as unsigned are refused, as taggedValue never writes them.
    if (kind == "integer" && value.is_number_integer() && !value.is_number_unsigned())
        return QVariant(value.get<qint64>());
    // Any JSON number is taken, so {"double": 2} reads as 2.0.
    if (kind == "double" && value.is_number())
        return QVariant(value.get<double>());
    if (kind == "data" && value.is_string()) {
        // Text the strict decoder refuses fails the whole value.
        if (const std::optional<QByteArray> bytes = decodeBase64Strictly(QByteArrayView(value.get_ref<const std::string&>())))
            return QVariant(*bytes);
        return std::nullopt;
    }
    if (kind == "list" && value.is_array()) {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json& element : value) {
            std::optional<QVariant> read = readTaggedValue(element);
            // One unreadable element fails the whole list, and likewise for a dictionary below.
            if (!read)
                return std::nullopt;
            list.push_back(std::move(*read));
        }
        return QVariant(list);
    }
    if (kind == "dictionary" && value.is_object()) {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            std::optional<QVariant> read = readTaggedValue(it.value());
            if (!read)
                return std::nullopt;
            map.insert(json::toText(it.key()), std::move(*read));
        }
        return QVariant(map);
    }
    return std::nullopt;
}

} // namespace

// Takes the same types taggedValue has tags for, checked down through nested lists and maps. A
// value that passes here is therefore written without the empty-object fallback.
bool isStorableKeyValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), [](const QVariant& v) { return isStorableKeyValue(v); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // Iterating a QVariantMap yields its values, so only values are checked; the keys are
        // strings already.
        return std::all_of(map.begin(), map.end(), [](const QVariant& v) { return isStorableKeyValue(v); });
    }
    default:
        return false;
    }
}

namespace syncnames {

bool isDeviceId(QStringView name)
{
    // 36 characters in 8-4-4-4-12 groups: "01234567-89AB-CDEF-0123-456789ABCDEF" passes, while the
    // same text in lowercase fails.
    if (name.size() != 36)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != u'-' : !isUpperHex(name[i]))
            return false;
    }
    return true;
}

// One uppercase hex character and ".json", such as "7.json".
bool isShardFileName(QStringView name) { return name.size() == 6 && isUpperHex(name[0]) && name.mid(1) == u".json"; }

bool isKeyValueFileName(QStringView name)
{
    // 41 is a 36-character device id plus ".json".
    return name.size() == 41 && name.endsWith(u".json") && isDeviceId(name.left(36));
}

// An accepted record's row is a device id, so its shard is one uppercase hex character, matching
// isShardFileName.
QString shardOf(const QString& rowKey) { return rowKey.left(1); }

QString shardFileName(const QString& shard) { return shard + QLatin1String(".json"); }

} // namespace syncnames

// The record is changed: its lineage is set from lineageText when that is given, even when the
// lineage is then refused.
bool isAcceptableRecord(WorkflowRecord& record, const std::optional<QString>& lineageText)
{
    if (!syncnames::isDeviceId(record.row) || !syncnames::isDeviceId(record.author) || record.dateMs < 0
        || record.dateMs > kLatestStampMs || !isAcceptableStamp(record.stamp))
        return false;
    // A shown record stands for a version of the workflow: it has a text.
    if (!record.hidden && record.jsonString.isEmpty())
        return false;
    // Without lineage text, the record's lineage is left as it came.
    if (!lineageText)
        return true;
    record.lineage = readLineage(*lineageText);
    return record.lineage && isAcceptableLineage(*record.lineage);
}

QByteArray writeWorkflowShard(const QString& device, const std::vector<WorkflowRecord>& records)
{
    Json list = Json::array();
    for (const WorkflowRecord& record : records) {
        Json entry{{"row", utf8(record.row)},
                   {"author", utf8(record.author)},
                   {"id", utf8(record.id)},
                   {"name", utf8(record.name)},
                   {"date", record.dateMs},
                   {"hidden", record.hidden},
                   {"jsonString", utf8(record.jsonString)},
                   {"stamp", stampJson(record.stamp)}};
        if (record.lineage)
            entry["lineage"] = writeLineage(*record.lineage).toStdString();
        list.push_back(std::move(entry));
    }
    const Json root{{"format", kWorkflowsFormat}, {"version", kSyncFileVersion}, {"device", utf8(device)}, {"records", list}};
    return written(root).value_or(QByteArray());
}

std::optional<std::vector<WorkflowRecord>> readWorkflowShard(QByteArrayView data, const QString& device)
{
    // The whole text is parsed at once, so memory grows with the file.
    const std::optional<Json> root = json::parse(data);
    if (!root || !headerFits(*root, kWorkflowsFormat, device))
        return std::nullopt;
    const Json* records = member(*root, "records");
    if (!records || !records->is_array())
        return std::nullopt;
    std::vector<WorkflowRecord> result;
    result.reserve(records->size());
    for (const Json& entry : *records) {
        if (!entry.is_object())
            return std::nullopt;
        const Json* row = member(entry, "row");
        const Json* author = member(entry, "author");
        const Json* id = member(entry, "id");
        const Json* name = member(entry, "name");
        const Json* date = member(entry, "date");
        const Json* hidden = member(entry, "hidden");
        const Json* jsonString = member(entry, "jsonString");
        const Json* stampValue = member(entry, "stamp");
        const Json* lineage = member(entry, "lineage");
        // Every member's type is checked before the size check, so a malformed oversized record
        // still fails the file.
        if ((lineage && !isString(lineage)) || !isString(row) || !isString(author) || !isString(id) || !isString(name) || !isString(jsonString)
            || !date || !date->is_number_integer() || !hidden || !hidden->is_boolean() || !stampValue)
            return std::nullopt;
        const auto tooLarge = [](const Json* value) {
            // The size is counted in UTF-8 bytes of the JSON string.
            return qsizetype(value->get_ref<const std::string&>().size()) > kLargestRecordText;
        };
        // A skipped record's stamp and date are never range-checked, so a bad stamp in an
        // oversized record does not fail the file.
        if (tooLarge(jsonString) || tooLarge(name) || tooLarge(id)) {
            qCWarning(lcSync) << "Skipped a workflow record larger than" << kLargestRecordText << "bytes from device"
                              << device;
            continue;
        }
        const std::optional<Stamp> stamp = readStamp(*stampValue);
        // A negative date passes here and is refused in isAcceptableRecord; a date held as
        // unsigned is refused here.
        if (!stamp || date->is_number_unsigned())
            return std::nullopt;
        // The lineage starts empty; isAcceptableRecord fills it from the text.
        WorkflowRecord record{text(*row), text(*author), text(*id), text(*name), date->get<qint64>(), hidden->get<bool>(),
                              text(*jsonString), *stamp, std::nullopt};
        if (!isAcceptableRecord(record, lineage ? std::optional(text(*lineage)) : std::nullopt))
            return std::nullopt;
        // Records are returned only when every kept entry passed, so any failure discards them
        // all.
        result.push_back(std::move(record));
    }
    return result;
}

QByteArray writeKeyValueFile(const QString& device, const KeyValueEntries& entries, const DeviceNote& note)
{
    Json map = Json::object();
    for (const auto& [key, entry] : entries) {
        // A removed entry writes an empty object as its value. The reader never decodes a removed
        // entry's value, but still requires the member to be present.
        map[utf8(key)] = {{"value", entry.removed ? Json::object() : taggedValue(entry.value)},
                          {"stamp", stampJson(entry.stamp)},
                          {"removed", entry.removed}};
    }
    Json root{{"format", kKeyValueFormat}, {"version", kSyncFileVersion}, {"device", utf8(device)}, {"entries", map}};
    // Optional members are left out when empty, and readDeviceNote treats an absent member as
    // unset.
    if (!note.name.isEmpty())
        root["name"] = utf8(note.name);
    if (note.clockMs)
        root["clock"] = *note.clockMs;
    if (!note.clocksAhead.empty()) {
        Json ahead = Json::object();
        for (const auto& [aheadDevice, lead] : note.clocksAhead)
            ahead[utf8(aheadDevice)] = Json::array({lead.stampMs, lead.aheadMs});
        root["clocksAhead"] = std::move(ahead);
    }
    return written(root).value_or(QByteArray());
}

namespace {

bool isMillisecondsInRange(const Json& value, qint64 least)
{
    // The lower bound is inclusive: with least 0, 0 passes and -1 fails.
    return value.is_number_integer() && !value.is_number_unsigned() && value.get<qint64>() >= least
        && value.get<qint64>() <= kLatestStampMs;
}

// A member of devices and the clock leads seen of them: each [stamp ms, how far ahead], a stamp in
// range more than kToldClockLeadMs ahead. False when it is malformed.
bool readLeads(const Json& member, std::map<QString, ClockLead>& leads)
{
    // An object with more devices than kLargestLineageClock fails before any member is read.
    if (!member.is_object() || member.size() > std::size_t(kLargestLineageClock))
        return false;
    for (auto it = member.begin(); it != member.end(); ++it) {
        const QString device = json::toText(it.key());
        const Json& pair = it.value();
        if (!syncnames::isDeviceId(device) || !pair.is_array() || pair.size() != 2 || !isMillisecondsInRange(pair[0], 0)
            || !isMillisecondsInRange(pair[1], kToldClockLeadMs + 1))
            return false;
        leads[device] = {pair[0].get<qint64>(), pair[1].get<qint64>()};
    }
    return true;
}

// What the root of a key-value file says of its device; nothing when a member is malformed.
std::optional<DeviceNote> readDeviceNote(const Json& root)
{
    DeviceNote note;
    if (const Json* name = member(root, "name")) {
        if (!isString(name))
            return std::nullopt;
        note.name = text(*name);
        // A name longer than kLongestDeviceName UTF-16 units fails the whole file, not just the
        // note.
        if (note.name.size() > kLongestDeviceName)
            return std::nullopt;
    }
    if (const Json* clock = member(root, "clock")) {
        if (!isMillisecondsInRange(*clock, 0))
            return std::nullopt;
        note.clockMs = clock->get<qint64>();
    }
    if (const Json* ahead = member(root, "clocksAhead"); ahead && !readLeads(*ahead, note.clocksAhead))
        return std::nullopt;
    if (const Json* refused = member(root, "refusedAhead"); refused && !readLeads(*refused, note.refusedAhead))
        return std::nullopt;
    return note;
}

} // namespace

std::optional<KeyValueEntries> readKeyValueFile(QByteArrayView data, const QString& device, DeviceNote* note)
{
    const std::optional<Json> root = json::parse(data);
    if (!root || !headerFits(*root, kKeyValueFormat, device))
        return std::nullopt;
    // The note is read first, but it reaches the caller only after every entry has passed.
    const std::optional<DeviceNote> said = readDeviceNote(*root);
    const Json* entries = member(*root, "entries");
    if (!said || !entries || !entries->is_object())
        return std::nullopt;
    KeyValueEntries result;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const Json& entry = it.value();
        if (!entry.is_object())
            return std::nullopt;
        const Json* value = member(entry, "value");
        const Json* stampValue = member(entry, "stamp");
        const Json* removed = member(entry, "removed");
        if (!value || !stampValue || !removed || !removed->is_boolean())
            return std::nullopt;
        const std::optional<Stamp> stamp = readStamp(*stampValue);
        // Unlike shard records, each key-value stamp is range-checked here directly.
        if (!stamp || !isAcceptableStamp(*stamp))
            return std::nullopt;
        // A removed entry keeps an empty QVariant as its value.
        KeyValueEntry read{{}, *stamp, removed->get<bool>()};
        if (!read.removed) {
            std::optional<QVariant> decoded = readTaggedValue(*value);
            if (!decoded)
                return std::nullopt;
            read.value = std::move(*decoded);
        }
        result[json::toText(it.key())] = std::move(read);
    }
    // A null note skips the copy, and a failed read leaves the caller's note untouched.
    if (note)
        *note = *said;
    return result;
}

} // namespace quillery
