#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionCallWorkflowOptions {
    QString workflowID; // the id of the workflow to run; empty: none

    friend bool operator==(const TextActionCallWorkflowOptions&, const TextActionCallWorkflowOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"WorkflowID", &TextActionCallWorkflowOptions::workflowID},
    };
};

// Runs another of the user's workflows as one step: the first one of the run's workflow list
// with that id, on the same context, so the called workflow applies its own mode and a newer run
// cancels it too. An empty or unknown id passes the input through unchanged. So does a workflow
// already running further up the same run, a call nested deeper than
// RunContext::kMaxNestedWorkflows, or one past what the run allows called runs
// (RunContext::startCalledWorkflowRun()); the step has then reached a limit, which the run names.
class TextActionCallWorkflow : public TextActionWithOptions<TextActionCallWorkflowOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::useWorkflow;

    TextActionCallWorkflow();

    QString transform(const QString& text, const RunContext& context) override;
    QString calledWorkflowId() const override { return options().workflowID; }
};

} // namespace quillery
