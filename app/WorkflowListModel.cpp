/*
 * Shows a WorkflowLibrary's workflows or its action sequences as a Qt list model, over a private
 * copy of the sequence pointers in rows_. Over workflows it replays each library signal (reset,
 * insert, remove, move, change) onto rows_ between the matching begin and end calls, so rows_ must
 * change exactly as the library's list did. Over action sequences it only resets, and after each
 * reset it subscribes again to every sequence and its first action, so that a changed first action
 * or "new" flag redraws that one row. data() reads each role straight from the sequence at the
 * row.
 */
#include "app/WorkflowListModel.h"

#include "app/WorkflowLibrary.h"

namespace quillery {

WorkflowListModel::WorkflowListModel(const WorkflowLibrary& library, QObject* parent)
    : WorkflowListModel(library, Source::workflows, parent)
{
}

WorkflowListModel::WorkflowListModel(const WorkflowLibrary& library, Source source, QObject* parent)
    : QAbstractListModel(parent), library_(library), source_(source), rows_(sourceList())
{
    // The action sequences offer only a whole-list signal, so per-row connections stand in for the
    // finer signals that the workflows have.
    if (source_ == Source::actionSequences) {
        connect(&library, &WorkflowLibrary::actionsSeqArrayChanged, this, &WorkflowListModel::reset);
        watchFirstActions();
        return;
    }
    connect(&library, &WorkflowLibrary::workflowsReset, this, &WorkflowListModel::reset);
    connect(&library, &WorkflowLibrary::workflowsInserted, this, &WorkflowListModel::insert);
    connect(&library, &WorkflowLibrary::workflowRemoved, this, &WorkflowListModel::remove);
    connect(&library, &WorkflowLibrary::workflowMoved, this, &WorkflowListModel::move);
    connect(&library, &WorkflowLibrary::workflowChanged, this, &WorkflowListModel::rowChanged);
}

const SequenceList& WorkflowListModel::sourceList() const
{
    return source_ == Source::actionSequences ? library_.actionsSeqArray() : library_.workflowsSeqArray();
}

// index() is invalid for a row outside rows_, including the -1 that rowOf returns for a sequence
// no longer listed, so such calls emit nothing.
void WorkflowListModel::rowChanged(int row)
{
    const QModelIndex changed = index(row);
    if (changed.isValid())
        emit dataChanged(changed, changed);
}

int WorkflowListModel::rowOf(const TextActionSeq* sequence) const
{
    for (int row = 0; row < int(rows_.size()); ++row) {
        if (rows_[row].get() == sequence)
            return row;
    }
    return -1;
}

void WorkflowListModel::watchFirstActions()
{
    // The old connections go first; without this each rebuild would add another handler per
    // sequence and redraw rows more than once.
    for (const QMetaObject::Connection& watch : std::as_const(watches_))
        disconnect(watch);
    watches_.clear();
    for (const TextActionSeqPtr& sequence : rows_) {
        const TextActionSeq* raw = sequence.get();
        // A new first action is a new flag to follow.
        watches_ << connect(raw, &TextActionSeq::actionsArrayChanged, this, [this, raw] {
            watchFirstActions();
            rowChanged(rowOf(raw));
        });
        const ActionList actions = sequence->actionsArray();
        if (!actions.empty()) {
            watches_ << connect(actions.front().get(), &TextAction::isNewChanged, this,
                                [this, raw] { rowChanged(rowOf(raw)); });
        }
    }
}

int WorkflowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

TextActionSeqPtr WorkflowListModel::workflowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row] : nullptr;
}

QVariant WorkflowListModel::data(const QModelIndex& index, int role) const
{
    // Only top-level indexes have rows; a child index or a row outside rows_ gives an empty
    // QVariant.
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
    case FirstActionKindRole:
    // Both roles read the first action. With no actions, IsNewRole gives false and
    // FirstActionKindRole an invalid QVariant.
    case IsNewRole: {
        const ActionList actions = workflow->actionsArray();
        if (actions.empty())
            return role == IsNewRole ? QVariant(false) : QVariant();
        return role == IsNewRole ? QVariant(actions.front()->isNew()) : QVariant(rawValue(actions.front()->type()));
    }
    case SequenceRole:
        return QVariant::fromValue(workflow);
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
            {DescriptionRole, "description"},
            {FirstActionKindRole, "firstActionKind"},
            {IsNewRole, "isNew"}};
}

void WorkflowListModel::reset()
{
    beginResetModel();
    // The copy is taken between begin and end, so views never see rows_ disagree with a reset they
    // have not been told of.
    rows_ = sourceList();
    endResetModel();
    if (source_ == Source::actionSequences)
        watchFirstActions();
}

void WorkflowListModel::insert(int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
    // The new pointers are read from the library's list, which must already hold them: for first 2
    // and last 4, three elements are copied from index 2 into rows_ at 2.
    const auto inserted = library_.workflowsSeqArray().begin() + first;
    rows_.insert(rows_.begin() + first, inserted, inserted + (last - first + 1));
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
    // For example, from 1 and to 3 gives a destination of 4, while from 3 and to 1 keeps 1; the
    // erase and insert below use the library's "to".
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
    TextActionSeqPtr workflow = std::move(rows_[from]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(workflow));
    endMoveRows();
}

} // namespace quillery
