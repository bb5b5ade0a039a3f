#include "app/StoredLayout.h"

#include "engine/TextActionUnknown.h"
#include "platform/plist/StoredSize.h"

namespace quillery::storedLayout {

namespace {

// The root dictionary's values stand at depth 1, the workflows in their list at 2, a workflow's
// values (its action list among them) at 3, the actions in that list at 4 and their values at 5.
constexpr int kRootValueDepth = kStoredRootValueDepth;
constexpr int kWorkflowDepth = kRootValueDepth + 1;
constexpr int kActionListDepth = kWorkflowDepth + 1;
constexpr int kActionDepth = kActionListDepth + 1;

} // namespace

qint64 rootEntrySize(const QString& key, const Value& value)
{
    return storedEntrySize(key, storedSizeOf(value, kRootValueDepth), kRootValueDepth - 1);
}

qint64 workflowListFrame(qsizetype count) { return storedListSize(count, 0, kRootValueDepth); }

qint64 workflowSize(const Value& dictionary) { return storedSizeOf(dictionary, kWorkflowDepth); }

qint64 workflowSize(const TextActionSeq& workflow) { return workflowSize(Value(workflow.toDictionary(true))); }

qint64 fieldsSize(const Dictionary& fields) { return storedSizeOf(Value(fields), kWorkflowDepth); }

qint64 actionSize(const Value& entry) { return storedSizeOf(entry, kActionDepth); }

qint64 actionSize(const TextAction& action) { return actionSize(storedActionEntry(action)); }

qint64 actionValueSize(const Value& value) { return storedSizeOf(value, kActionDepth + 1); }

qint64 actionListFrame(qsizetype count) { return storedListSize(count, 0, kActionListDepth); }

} // namespace quillery::storedLayout
