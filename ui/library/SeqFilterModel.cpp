/*
 * Filters sequences by name. setQuery stores the query and lower-cases it once, and
 * filterAcceptsRow then compares each row's lower-cased name with it through matches. setMovable
 * changes only the flags and the drop check reported to the view; it does not refilter the rows.
 */
#include "ui/library/SeqFilterModel.h"

#include "app/WorkflowListModel.h"
#include "text/CaseMapping.h"
#include "text/PlainSearch.h"

namespace quillery {

bool SeqFilterModel::matches(const QString& name, const QString& lowerCasedQuery)
{
    return lowerCasedQuery.isEmpty() || plainContains(lowerCased(name), lowerCasedQuery);
}

void SeqFilterModel::setQuery(const QString& query)
{
    // A repeated, unchanged query returns early, so the rows are not refiltered.
    if (query == query_)
        return;
    query_ = query;
    lowerCasedQuery_ = lowerCased(query);
    invalidateRowsFilter();
}

void SeqFilterModel::setMovable(bool movable) { movable_ = movable; }

bool SeqFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // With no query, every row passes without its name being read.
    if (lowerCasedQuery_.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return matches(index.data(WorkflowListModel::NameRole).toString(), lowerCasedQuery_);
}

Qt::ItemFlags SeqFilterModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    // Rows are dragged and dropped between rows, never onto one.
    flags.setFlag(Qt::ItemIsDragEnabled, movable_ && index.isValid());
    flags.setFlag(Qt::ItemIsDropEnabled, movable_ && !index.isValid());
    return flags;
}

// Copy is offered along with Move because SeqListView accepts its drops as copies.
Qt::DropActions SeqFilterModel::supportedDragActions() const { return Qt::MoveAction | Qt::CopyAction; }
Qt::DropActions SeqFilterModel::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }

bool SeqFilterModel::canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const
{
    return movable_;
}

} // namespace quillery
