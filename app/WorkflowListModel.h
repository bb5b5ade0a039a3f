#pragma once

#include "app/SequenceOrder.h"

#include <QAbstractListModel>

namespace quillery {

class WorkflowLibrary;

// The user's workflows as a list model, one row per workflow in the library's order. It follows
// the library's precise changes: a renamed workflow is one changed row, an added one one inserted
// row. Main thread; the library must outlive it.
class WorkflowListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IconRole,
        ColorRole,
        FavoriteRole,
        DescriptionRole,
    };

    explicit WorkflowListModel(const WorkflowLibrary& library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole gives the name too.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    TextActionSeqPtr workflowAt(int row) const;

private:
    void reset();
    void insert(int row);
    void remove(int row);
    void move(int from, int to);

    const WorkflowLibrary& library_;
    // The rows as the views last heard of them, kept in step with the library signal by signal.
    SequenceList rows_;
};

} // namespace quillery
