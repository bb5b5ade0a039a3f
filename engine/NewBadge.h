#pragma once

#include <QString>

namespace quillery {

class FlagStore;
class RunContext;
class TextAction;

// The "new" badge flag of a recently added action kind: a Bool in the flag store under the kind's
// own key, shared by every action of the kind and kept across restarts.
class NewBadge {
public:
    NewBadge(QString key, bool defaultValue) : key_(std::move(key)), defaultValue_(defaultValue) {}

    const QString& key() const { return key_; }

    // The stored flag, or the default while none is stored.
    bool isSet(const FlagStore& flags) const;
    // The same in the process's installed flag store, for code outside runs (an action's
    // initialiser). Any thread.
    bool isSet() const;

    // For transform(): the run reports that it cleared the flag and the action's isNew (see
    // RunReporter::clearNewBadge). Cheap when there is nothing to clear.
    void clearAfterRun(TextAction& action, const RunContext& context) const;

private:
    QString key_;
    bool defaultValue_;
};

} // namespace quillery
