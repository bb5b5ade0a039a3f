/*
 * Reads a kind's badge flag from a given or the installed flag store, marks a new action while the
 * flag is set, and after a run records a badge clear through the run's reporter.
 */
#include "engine/NewBadge.h"

#include "engine/FlagStore.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "engine/TextAction.h"

namespace quillery {

bool NewBadge::isSet(const FlagStore& flags) const { return flags.flag(key(), defaultValue_); }

bool NewBadge::isSet() const { return isSet(*FlagStore::current()); }

void NewBadge::showIfSet(TextAction& action) const
{
    if (isSet())
        action.setIsNew(true);
}

void NewBadge::clearAfterRun(TextAction& action, const RunContext& context) const
{
    // The action's own isNew is checked first, so the store is read only when the action shows no
    // badge; when neither is set nothing is recorded.
    if (action.isNew() || isSet(context.flags()))
        context.reporter().clearNewBadge(action, key());
}

} // namespace quillery
