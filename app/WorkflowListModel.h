#pragma once

#include "app/SequenceOrder.h"

#include <QAbstractListModel>

namespace quillery {

class WorkflowLibrary;

// The user's workflows, or the built-in one-action sequences, as a list model, one row per
// sequence in the library's order. Over the workflows it follows the library's precise changes: a
// renamed workflow is one changed row, an added one one inserted row. Over the built-in sequences
// it resets with their list, and a change of a row's first action (or of its "new" flag) is one
// changed row. Main thread; the library must outlive it.
class WorkflowListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IconRole,
        ColorRole,
        FavoriteRole,
        DescriptionRole,
        // The raw kind of the first action (an int); invalid for a sequence without actions.
        FirstActionKindRole,
        // Whether the first action carries the "new" badge; false without actions.
        IsNewRole,
        // The sequence itself (a TextActionSeqPtr).
        SequenceRole,
    };

    enum class Source { workflows, actionSequences };

    explicit WorkflowListModel(const WorkflowLibrary& library, QObject* parent = nullptr);
    WorkflowListModel(const WorkflowLibrary& library, Source source, QObject* parent = nullptr);

    Source source() const { return source_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole gives the name too.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    TextActionSeqPtr workflowAt(int row) const;
    // The row of that sequence, or -1.
    int rowOf(const TextActionSeq* sequence) const;

private:
    const SequenceList& sourceList() const;
    void reset();
    // Listens to each row's sequence and its first action, so that their changes redraw the row.
    void watchFirstActions();
    void rowChanged(int row);
    void insert(int first, int last);
    void remove(int row);
    void move(int from, int to);

    const WorkflowLibrary& library_;
    const Source source_ = Source::workflows;
    QList<QMetaObject::Connection> watches_;
    // The rows as the views last heard of them, kept in step with the library signal by signal.
    SequenceList rows_;
};

} // namespace quillery
