#pragma once

#include <QSortFilterProxyModel>

namespace quillery {

// Narrows a list of sequences to those whose name contains the query, both lower-cased in the
// root locale. The query is used as typed (not trimmed); an empty one lets every row through.
class SeqFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return query_; }
    // Whether rows can be dragged within the list.
    void setMovable(bool movable);

    [[nodiscard]] static bool matches(const QString& name, const QString& lowerCasedQuery);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // A drop is only ever a move within the list, which the list's view hands to the library.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString query_;
    QString lowerCasedQuery_;
    bool movable_ = false;
};

} // namespace quillery
