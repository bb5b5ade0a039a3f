#pragma once

#include "actions/workflows/TextActionCallWorkflow.h"
#include "ui/panels/OptionsPanel.h"

class QComboBox;

namespace quillery {

class AppManager;
class WorkflowLibrary;

// Which workflow the action calls: one picker of the user's workflows by name (sorted by their
// lower-cased names; the active workflow never offers itself), each entry holding the workflow's
// id. The choice is an id, taken from the action when the panel is first shown, so a rename or a
// move elsewhere keeps it; a choice that names no entry (a deleted workflow, or the workflow
// itself) shows no name and is kept. There is no entry for "none". The entries follow every change
// of the list, of a workflow's name and of the active sequence.
class CallWorkflowActionPanelView final : public TypedOptionsPanel<TextActionCallWorkflow> {
    Q_OBJECT

public:
    CallWorkflowActionPanelView(TextActionCallWorkflow& action, const ScreenContext& context, QWidget* parent = nullptr);

    // The id of the chosen workflow; empty while none is.
    [[nodiscard]] const QString& selectedWorkflowID() const { return selectedID_; }

protected:
    void onAppear() override;

private:
    void rebuildEntries();
    void workflowChanged(int row);
    void showSelection();
    void pick(int index);

    AppManager& app_;
    WorkflowLibrary& library_;
    QComboBox* picker_ = nullptr;
    QString selectedID_;
};

} // namespace quillery
