/*
 * Copies one model row into RowContent through WorkflowListModel's roles, giving layout and
 * painting one place where row data is read.
 */
#include "ui/library/RowLayout.h"

#include "app/WorkflowListModel.h"

#include <QModelIndex>

namespace quillery {

RowContent RowContent::of(const QModelIndex& index)
{
    RowContent content;
    content.name = index.data(WorkflowListModel::NameRole).toString();
    content.icon = index.data(WorkflowListModel::IconRole).toString();
    content.color = index.data(WorkflowListModel::ColorRole).toString();
    const QVariant kind = index.data(WorkflowListModel::FirstActionKindRole);
    // An invalid variant means the sequence has no actions, so firstActionKind stays empty instead
    // of becoming 0.
    if (kind.isValid())
        content.firstActionKind = kind.toInt();
    content.isNew = index.data(WorkflowListModel::IsNewRole).toBool();
    return content;
}

} // namespace quillery
