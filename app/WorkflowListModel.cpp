#include "app/WorkflowListModel.h"

#include "app/WorkflowLibrary.h"

namespace quillery {

WorkflowListModel::WorkflowListModel(const WorkflowLibrary& library, QObject* parent)
    : QAbstractListModel(parent), library_(library), rows_(library.workflowsSeqArray())
{
    connect(&library, &WorkflowLibrary::workflowsReset, this, &WorkflowListModel::reset);
    connect(&library, &WorkflowLibrary::workflowInserted, this, &WorkflowListModel::insert);
    connect(&library, &WorkflowLibrary::workflowRemoved, this, &WorkflowListModel::remove);
    connect(&library, &WorkflowLibrary::workflowMoved, this, &WorkflowListModel::move);
    connect(&library, &WorkflowLibrary::workflowChanged, this, [this](int row) {
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    });
}

int WorkflowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

TextActionSeqPtr WorkflowListModel::workflowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row] : nullptr;
}

QVariant WorkflowListModel::data(const QModelIndex& index, int role) const
{
    const TextActionSeqPtr workflow = index.parent().isValid() ? nullptr : workflowAt(index.row());
    if (!workflow)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return workflow->name();
    case IconRole:
        return workflow->icon();
    case ColorRole:
        return workflow->color();
    case FavoriteRole:
        return workflow->isFavorite();
    case DescriptionRole:
        return workflow->description();
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkflowListModel::roleNames() const
{
    return {{NameRole, "name"},
            {IconRole, "icon"},
            {ColorRole, "color"},
            {FavoriteRole, "isFavorite"},
            {DescriptionRole, "description"}};
}

void WorkflowListModel::reset()
{
    beginResetModel();
    rows_ = library_.workflowsSeqArray();
    endResetModel();
}

void WorkflowListModel::insert(int row)
{
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(rows_.begin() + row, library_.workflowsSeqArray()[row]);
    endInsertRows();
}

void WorkflowListModel::remove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void WorkflowListModel::move(int from, int to)
{
    // The library's "to" counts after the removal; the model's destination counts before it.
    const int destination = to > from ? to + 1 : to;
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
    TextActionSeqPtr workflow = std::move(rows_[from]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(workflow));
    endMoveRows();
}

} // namespace quillery
