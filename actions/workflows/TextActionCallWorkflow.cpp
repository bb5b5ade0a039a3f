/*
 * Runs the workflow named by the workflowID option as one step on the given text. The text passes
 * through unchanged when no id is set, when the run knows no workflow with it, or when a called
 * run cannot start; a workflow that may not be entered ends the step at the nesting limit.
 */
#include "actions/workflows/TextActionCallWorkflow.h"

#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <optional>

namespace quillery {

TextActionCallWorkflow::TextActionCallWorkflow() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionCallWorkflow::transform(const QString& text, const RunContext& context)
{
    const QString id = options().workflowID;
    if (id.isEmpty())
        return text;
    const TextActionSeq* called = context.calledWorkflow(id);
    if (!called)
        return text;
    if (!context.canEnterWorkflow(id))
        return context.reachedLimit(StepLimit::workflowNesting, text);
    const std::optional<RunContext> inside = context.startCalledWorkflowRun(*called, text.size());
    if (!inside)
        return text;
    return called->run(text, *inside).textOrCancelMarker();
}

} // namespace quillery
