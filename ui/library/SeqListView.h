#pragma once

#include <QListView>

namespace quillery {

// The list of one tab. Rows open on a click or Enter; the context menu comes on a right click,
// the Menu key or Shift+F10. The Delete key on the current row, Backspace on a selected one and, in
// edit mode, the delete control ask for the row's deletion; in edit mode dragging or
// Ctrl+Up/Ctrl+Down ask for a move. The list changes nothing itself.
class SeqListView final : public QListView {
    Q_OBJECT

public:
    explicit SeqListView(QWidget* parent = nullptr);

    void setEditing(bool editing);
    [[nodiscard]] bool editing() const { return editing_; }
    // Moves are asked for only while the rows can be moved.
    void setMovable(bool movable);
    [[nodiscard]] bool movable() const { return movable_; }

signals:
    void rowActivated(const QModelIndex& index);
    void deleteRequested(const QModelIndex& index);
    // Rows of the displayed list; `to` is where the row ends up.
    void moveRequested(int from, int to);
    void contextMenuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void requestContextMenuForCurrent();

    bool editing_ = false;
    bool movable_ = false;
    bool pressOnControl_ = false;
};

} // namespace quillery
