#include "ui/panels/workflows/CallWorkflowActionPanelView.h"

#include "app/AppManager.h"
#include "app/SequenceOrder.h"
#include "app/WorkflowLibrary.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QStandardItemModel>

namespace quillery {

namespace {
// Wide enough for most names; a long one is elided instead of widening the editor.
constexpr int kPickerCharacters = 22;
} // namespace

CallWorkflowActionPanelView::CallWorkflowActionPanelView(TextActionCallWorkflow& action, const ScreenContext& context,
                                                         QWidget* parent)
    : TypedOptionsPanel(action, context, parent), app_(context.app), library_(context.library)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("WorkflowID"));
    picker_->setAccessibleName(tr("Workflow"));
    // Sizing by contents would measure every name on each rebuild of a long list.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(kPickerCharacters);
    row->addStretch(1);
    row->addWidget(picker_);
    row->addStretch(1);

    connect(picker_, &QComboBox::activated, this, &CallWorkflowActionPanelView::pick);
    connect(&library_, &WorkflowLibrary::workflowsSeqArrayChanged, this, &CallWorkflowActionPanelView::rebuildEntries);
    connect(&library_, &WorkflowLibrary::workflowChanged, this, &CallWorkflowActionPanelView::workflowChanged);
    connect(&app_, &AppManager::activeActionsSeqChanged, this, &CallWorkflowActionPanelView::rebuildEntries);
    rebuildEntries();
}

void CallWorkflowActionPanelView::onAppear()
{
    // Only a workflow that exists now is taken; the stored id stays as it is either way.
    const QString id = options().workflowID;
    if (!id.isEmpty() && library_.workflowWithId(id))
        selectedID_ = id;
    showSelection();
}

void CallWorkflowActionPanelView::rebuildEntries()
{
    const TextActionSeqPtr active = app_.activeActionsSeq();
    const QString activeID = active ? active->id() : QString();
    SequenceList entries;
    entries.reserve(library_.workflowsSeqArray().size());
    for (const TextActionSeqPtr& workflow : library_.workflowsSeqArray()) {
        if (!active || workflow->id() != activeID)
            entries.push_back(workflow);
    }
    sortByLowercasedName(entries);

    QList<QStandardItem*> items;
    items.reserve(qsizetype(entries.size()));
    for (const TextActionSeqPtr& workflow : entries) {
        auto* item = new QStandardItem(workflow->name());
        item->setData(workflow->id(), Qt::UserRole);
        items << item;
    }
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    // One insertion for the whole list instead of one per entry.
    if (auto* model = qobject_cast<QStandardItemModel*>(picker_->model()))
        model->invisibleRootItem()->appendRows(items);
    showSelection();
}

void CallWorkflowActionPanelView::workflowChanged(int row)
{
    // Most changes of a row are edits of its actions; only a new name changes an entry.
    const SequenceList& workflows = library_.workflowsSeqArray();
    if (row >= 0 && row < int(workflows.size())) {
        const TextActionSeqPtr& workflow = workflows[std::size_t(row)];
        const int index = picker_->findData(workflow->id());
        if (index >= 0 && picker_->itemText(index) == workflow->name())
            return;
        const TextActionSeqPtr active = app_.activeActionsSeq();
        if (index < 0 && active && active->id() == workflow->id())
            return;
    }
    rebuildEntries();
}

void CallWorkflowActionPanelView::showSelection()
{
    const int index = selectedID_.isEmpty() ? -1 : picker_->findData(selectedID_);
    if (picker_->currentIndex() != index) {
        const QSignalBlocker blocker(picker_);
        picker_->setCurrentIndex(index);
    }
}

void CallWorkflowActionPanelView::pick(int index)
{
    const QString id = picker_->itemData(index).toString();
    if (id.isEmpty())
        return;
    selectedID_ = id;
    write(&Options::workflowID, id);
}

} // namespace quillery
