/*
 * Turns clicks, keys, right clicks and drops on a sequence list into signals and never changes the
 * model itself. setEditing and setMovable hold the state that gates these signals: rows are
 * activated only outside edit mode, keyboard moves need both edit mode and movability, and
 * setMovable turns drag-and-drop on. A press on a row's delete control is remembered until the
 * matching release, so that release cannot also open the row.
 */
#include "ui/library/SeqListView.h"

#include "ui/library/SeqRowDelegate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace quillery {

SeqListView::SeqListView(QWidget* parent) : QListView(parent)
{
    // Uniform sizes let the view take every row's height from one row, which holds because
    // SeqRowDelegate gives all rows the same height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // Drag-and-drop starts switched off; setMovable turns on internal moves.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

void SeqListView::setEditing(bool editing)
{
    editing_ = editing;
    viewport()->update();
}

void SeqListView::setMovable(bool movable)
{
    movable_ = movable;
    setDragDropMode(movable ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    setDragEnabled(movable);
}

void SeqListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In edit mode Enter falls through to QListView instead of opening the row.
        if (current.isValid() && !editing_) {
            emit rowActivated(current);
            return;
        }
        break;
    case Qt::Key_Delete:
        if (current.isValid()) {
            emit deleteRequested(current);
            return;
        }
        break;
    case Qt::Key_Backspace:
        // Backspace needs the current row to also be selected, whereas Delete needs it only to be
        // current.
        if (current.isValid() && selectionModel()->isSelected(current)) {
            emit deleteRequested(current);
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Ctrl+Up and Ctrl+Down are always consumed, even when no move is emitted, so they never
        // reach QListView's cursor movement. No bound is checked here: Ctrl+Down on row 2 asks for
        // moveRequested(2, 3), even on the last row.
        if (control) {
            if (current.isValid() && editing_ && movable_)
                emit moveRequested(current.row(), current.row() + (event->key() == Qt::Key_Up ? -1 : 1));
            return;
        }
        break;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            requestContextMenuForCurrent();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void SeqListView::mousePressEvent(QMouseEvent* event)
{
    pressOnControl_ = false;
    // A left press on the delete control in edit mode asks for deletion at once and skips
    // QListView's handler, so the press neither moves the selection nor starts a drag.
    if (editing_ && event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && SeqRowDelegate::deleteControlRect(visualRect(index)).contains(event->position().toPoint())) {
            pressOnControl_ = true;
            event->accept();
            emit deleteRequested(index);
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void SeqListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that matches a press on the delete control is swallowed here, so it is never
    // treated as a click.
    if (pressOnControl_) {
        pressOnControl_ = false;
        event->accept();
        return;
    }
    const QModelIndex pressed = indexAt(event->position().toPoint());
    // The click is judged before the base handler runs. It counts only when the release lands on
    // the current row, which the press has just made current.
    const bool click = event->button() == Qt::LeftButton && pressed.isValid() && pressed == currentIndex();
    QListView::mouseReleaseEvent(event);
    if (click && !editing_)
        emit rowActivated(pressed);
}

void SeqListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A context menu opened from the keyboard uses the same path as Shift+F10 and is anchored to
    // the current row. A mouse right click first makes the clicked row current. A right click on
    // empty space shows nothing, but the event is still accepted.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        requestContextMenuForCurrent();
    } else {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            setCurrentIndex(index);
            emit contextMenuRequested(index, event->globalPos());
        }
    }
    event->accept();
}

void SeqListView::requestContextMenuForCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const QRect row = visualRect(current);
    // The menu appears 40 pixels in from the row's left edge, at its bottom, mapped from viewport
    // to screen coordinates.
    emit contextMenuRequested(current, viewport()->mapToGlobal(QPoint(row.left() + 40, row.bottom())));
}

void SeqListView::dropEvent(QDropEvent* event)
{
    // The library moves the row; the view only says where to. Accepted as a copy, so the drag does
    // not remove the source row itself.
    const QModelIndex dragged = currentIndex();
    if (movable_ && event->source() == this && dragged.isValid()) {
        const QPoint at = event->position().toPoint();
        const QModelIndex target = indexAt(at);
        // A drop on empty space below the rows means after the last row.
        int before = model()->rowCount();
        if (target.isValid()) {
            const QRect row = visualRect(target);
            // A drop on a row's upper half lands before that row, and a drop on its lower half
            // lands after it.
            before = at.y() < row.center().y() ? target.row() : target.row() + 1;
        }
        const int from = dragged.row();
        // `before` still counts the dragged row in its old place; moving a row down removes it
        // first, so the target shifts up by one. Example: dragging row 1 before row 4 gives to =
        // 3. Dropping it before row 1 or before row 2 gives to = 1, which is no move.
        const int to = before > from ? before - 1 : before;
        if (to != from)
            emit moveRequested(from, to);
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The base dropEvent is not called, so the drag's auto-scroll and state are ended here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

} // namespace quillery
