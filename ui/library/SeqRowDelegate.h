#pragma once

#include <QStyledItemDelegate>

namespace quillery {

// Paints the rows of both lists with TextActionItemView or WorkflowItemView; in edit mode each row
// also gets a delete control at its leading edge and a handle at its trailing edge.
class SeqRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kControlSize = 20;

    SeqRowDelegate(bool actionRows, QObject* parent = nullptr);

    void setEditing(bool editing) { editing_ = editing; }
    [[nodiscard]] bool editing() const { return editing_; }
    // Where the delete control of a row lies.
    [[nodiscard]] static QRect deleteControlRect(const QRect& row);
    // What is left of the row for its content.
    [[nodiscard]] QRect contentRect(const QRect& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool actionRows_;
    bool editing_ = false;
};

} // namespace quillery
