#include "actions/workflows/TextActionCallWorkflow.h"

#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <algorithm>

namespace quillery {

TextActionCallWorkflow::TextActionCallWorkflow() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionCallWorkflow::transform(const QString& text, const RunContext& context)
{
    const QString id = options().workflowID;
    if (id.isEmpty())
        return text;
    const WorkflowList& workflows = context.workflows();
    const auto called = std::find_if(workflows.begin(), workflows.end(),
                                     [&](const auto& workflow) { return workflow && workflow->id() == id; });
    if (called == workflows.end())
        return text;
    if (!context.canEnterWorkflow(id))
        return context.reachedLimit(StepLimit::workflowNesting, text);
    if (!context.countCalledWorkflowRun(text.size()))
        return text;
    return (*called)->run(text, context).textOrCancelMarker();
}

} // namespace quillery
