#pragma once

#include "engine/Value.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace quillery {

// One suite of the user's settings (the standard suite or the app-group suite): string keys with
// property-list values (Bools, 64-bit integers, doubles, texts, lists, dictionaries).
// Thread-safe. Typed getters give the usual defaults for an absent or mistyped key.
class SettingsSuite {
public:
    virtual ~SettingsSuite() = default;

    virtual std::optional<Value> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const Value& value) = 0;
    virtual void removeValue(const QString& key) = 0;
    // Writes pending changes to storage now.
    virtual void synchronize() = 0;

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
    void setValue(const QString& key, const Value& value) override;
    void removeValue(const QString& key) override;
    void synchronize() override {}

    Dictionary values() const;

private:
    mutable std::mutex mutex_;
    Dictionary values_;
};

} // namespace quillery
