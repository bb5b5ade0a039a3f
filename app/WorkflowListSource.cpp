#include "app/WorkflowListSource.h"

#include "app/AppManager.h"

namespace quillery {

AppManagerWorkflowSource::AppManagerWorkflowSource(AppManager& manager) : manager_(manager)
{
    takeList();
    // Direct: the list changes on the main thread, where the copy is renewed at once.
    listChanged_ = QObject::connect(&manager_.library(), &WorkflowLibrary::workflowsSeqArrayChanged, &manager_,
                                    [this] { takeList(); }, Qt::DirectConnection);
}

AppManagerWorkflowSource::~AppManagerWorkflowSource()
{
    QObject::disconnect(listChanged_);
}

SequenceList AppManagerWorkflowSource::workflows() const
{
    std::lock_guard lock(mutex_);
    return workflows_;
}

void AppManagerWorkflowSource::takeList()
{
    SequenceList list = manager_.workflowsSeqArray();
    std::lock_guard lock(mutex_);
    workflows_ = std::move(list);
}

} // namespace quillery
