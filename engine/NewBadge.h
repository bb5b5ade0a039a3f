#pragma once

#include <QString>
#include <QStringView>

namespace quillery {

class FlagStore;
class RunContext;
class TextAction;

// The "new" badge flag of a recently added action kind: a Bool in the flag store under the kind's
// own key, shared by every action of the kind and kept across restarts. A kind declares its badge
// as a constant of its class, made from a literal:
//
//     static constexpr NewBadge kNewBadge{u"isActionRepeatTextNew", true};
class NewBadge {
public:
    constexpr NewBadge(QStringView key, bool defaultValue) : key_(key), defaultValue_(defaultValue) {}

    // The flag store's key.
    QString key() const { return QString::fromRawData(key_.data(), key_.size()); }

    // The stored flag, or the default while none is stored.
    bool isSet(const FlagStore& flags) const;
    // The same in the process's installed flag store, for code outside runs (an action's
    // initialiser). Any thread.
    bool isSet() const;

    // For the initialiser of a kind that shows its badge: the new action shows it while the flag
    // is set.
    void showIfSet(TextAction& action) const;

    // For transform(): the run reports that it cleared the flag and the action's isNew (see
    // RunReporter::clearNewBadge). Cheap when there is nothing to clear.
    void clearAfterRun(TextAction& action, const RunContext& context) const;

private:
    QStringView key_;
    bool defaultValue_;
};

} // namespace quillery
