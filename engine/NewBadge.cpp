#include "engine/NewBadge.h"

#include "engine/FlagStore.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "engine/TextAction.h"

namespace quillery {

bool NewBadge::isSet(const FlagStore& flags) const { return flags.flag(key_, defaultValue_); }

bool NewBadge::isSet() const { return isSet(*FlagStore::current()); }

void NewBadge::clearAfterRun(TextAction& action, const RunContext& context) const
{
    if (action.isNew() || isSet(context.flags()))
        context.reporter().clearNewBadge(action, key_);
}

} // namespace quillery
