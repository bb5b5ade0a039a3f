#include "engine/NewBadge.h"

#include "engine/FlagStore.h"
#include "engine/MainThread.h"
#include "engine/TextAction.h"

#include <QPointer>

#include <mutex>
#include <set>

namespace quillery {

namespace {

// Actions whose clearing is posted and has not run yet.
std::mutex pendingMutex;
std::set<const TextAction*>& pendingActions()
{
    static std::set<const TextAction*> pending;
    return pending;
}

} // namespace

bool NewBadge::isSet() const { return FlagStore::current()->flag(key_, defaultValue_); }

void NewBadge::clearAfterRun(TextAction& action) const
{
    if (!action.isNew() && !isSet())
        return;
    {
        std::lock_guard lock(pendingMutex);
        if (!pendingActions().insert(&action).second)
            return;
    }
    postToMainThread([key = key_, guarded = QPointer<TextAction>(&action), raw = &action] {
        FlagStore::current()->setFlag(key, false);
        if (guarded)
            guarded->setIsNew(false);
        std::lock_guard lock(pendingMutex);
        pendingActions().erase(raw);
    });
}

} // namespace quillery
