#pragma once

#include <QString>

namespace quillery {

class TextAction;

// The "new" badge flag of a recently added action kind: a Bool in the FlagStore under the kind's
// own key, shared by every action of the kind and kept across restarts.
class NewBadge {
public:
    NewBadge(QString key, bool defaultValue) : key_(std::move(key)), defaultValue_(defaultValue) {}

    const QString& key() const { return key_; }

    // The stored flag, or the default while none is stored. Any thread.
    bool isSet() const;

    // Clears the flag and the action's isNew, for a run of the action: the change is posted to the
    // main thread, never made on the calling worker. Cheap when there is nothing to clear, and a
    // clearing already on its way is not posted again, so a run that calls it per line does not
    // flood the main thread.
    void clearAfterRun(TextAction& action) const;

private:
    QString key_;
    bool defaultValue_;
};

} // namespace quillery
