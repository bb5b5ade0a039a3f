/*
 * Holds the default SettingsSuite methods built on value() and setValue(), ListEntry's deferred
 * value, and MemorySettingsSuite, a map guarded by one mutex. In the base class, readValue goes
 * through a copy, setSharedList turns each entry into a plain list value, and sharedList wraps a
 * copy of the stored list so its entries point into it. MemorySettingsSuite counts changes for
 * changeStamp() and skips a set to an equal value.
 */
#include "platform/SettingsSuite.h"

#include <utility>

namespace quillery {

void SettingsSuite::readValue(const QString& key, const std::function<void(const Value*)>& read) const
{
    // The base suite falls back to a copy; the pointer passed to read is valid only during the
    // call.
    const std::optional<Value> stored = value(key);
    read(stored ? &*stored : nullptr);
}

// The merge is ignored here: the whole list is written as a plain value.
void SettingsSuite::setSharedList(const QString& key, SharedValueList entries, std::shared_ptr<ListMerge>)
{
    ValueList list;
    list.reserve(entries.size());
    for (const std::shared_ptr<const ListEntry>& entry : entries) {
        if (entry)
            list.push_back(entry->value());
    }
    setValue(key, Value(std::move(list)));
}

const Value& ListEntry::value() const
{
    // An entry made from an element points into holder_, which it keeps alive.
    if (element_)
        return *element_;
    // call_once runs make_ at most once even when several threads ask; the constructor taking a
    // Value has already spent the flag, so value_ is returned as it is.
    std::call_once(made_, [this] {
        value_ = make_();
        // What it was made from (a workflow, say) need not live on.
        make_ = nullptr;
    });
    return value_;
}

std::optional<SharedValueList> SettingsSuite::sharedList(const QString& key) const
{
    std::optional<Value> stored = value(key);
    if (!stored || !stored->isList())
        return std::nullopt;
    // The copy is moved into a shared value the entries point into, so later changes to the suite
    // leave them as they are.
    return entriesOf(std::make_shared<const Value>(std::move(*stored)));
}

SharedValueList entriesOf(const std::shared_ptr<const Value>& list)
{
    SharedValueList entries;
    // A null or non-list value gives no entries.
    if (const ValueList* elements = list ? list->asList() : nullptr) {
        entries.reserve(elements->size());
        for (const Value& element : *elements)
            entries.push_back(std::make_shared<const ListEntry>(list, element));
    }
    return entries;
}

bool SettingsSuite::boolValue(const QString& key) const
{
    const std::optional<Value> stored = value(key);
    return stored ? stored->toBool().value_or(false) : false;
}

qint64 SettingsSuite::integerValue(const QString& key) const
{
    const std::optional<Value> stored = value(key);
    return stored ? stored->toInteger().value_or(0) : 0;
}

std::optional<QString> SettingsSuite::stringValue(const QString& key) const
{
    const std::optional<Value> stored = value(key);
    return stored ? stored->toString() : std::nullopt;
}

std::optional<Value> MemorySettingsSuite::value(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void MemorySettingsSuite::readValue(const QString& key, const std::function<void(const Value*)>& read) const
{
    // read runs under the lock; std::mutex is not recursive, so a read that calls back into the
    // suite would deadlock.
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    read(it == values_.end() ? nullptr : &it->second);
}

void MemorySettingsSuite::setValue(const QString& key, const Value& value)
{
    if (value.isNull()) {
        // removeValue takes the lock itself, so it is called before locking here.
        removeValue(key);
        return;
    }
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    // Setting the value already held is no change: the stamp stays.
    if (it != values_.end() && it->second == value)
        return;
    values_.insert_or_assign(key, value);
    ++changes_;
}

void MemorySettingsSuite::removeValue(const QString& key)
{
    std::lock_guard lock(mutex_);
    // Removing an absent key does not move the stamp.
    if (values_.erase(key) > 0)
        ++changes_;
}

quint64 MemorySettingsSuite::changeStamp() const
{
    std::lock_guard lock(mutex_);
    return changes_;
}

SettingsStorageState MemorySettingsSuite::storageState() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<CorruptSettingsFile> MemorySettingsSuite::takeCorruptFileReport()
{
    std::lock_guard lock(mutex_);
    // exchange hands the report out once and clears it.
    return std::exchange(report_, std::nullopt);
}

void MemorySettingsSuite::setStorageState(SettingsStorageState state, std::optional<CorruptSettingsFile> report)
{
    std::lock_guard lock(mutex_);
    state_ = state;
    report_ = std::move(report);
}

std::optional<qint64> MemorySettingsSuite::storageRoom() const
{
    std::lock_guard lock(mutex_);
    return room_;
}

void MemorySettingsSuite::setStorageRoom(std::optional<qint64> room)
{
    std::lock_guard lock(mutex_);
    room_ = room;
}

Dictionary MemorySettingsSuite::values() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

} // namespace quillery
