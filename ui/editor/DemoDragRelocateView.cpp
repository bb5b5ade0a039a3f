/*
 * Shows one sequence as a scrolling column: an optional description box, then one ActionRowView
 * per action. Drag-and-drop over the column goes to drag_. syncRows() runs when the sequence's
 * actions change. It keeps the existing row of each action, retires the rows whose actions are
 * gone, and moves rows into the sequence's order. New rows are made within a time budget per pass;
 * a zero-interval timer makes the rest after the window has drawn. controlsChanged() is emitted
 * once the rows are complete and differ from before, so the focus chain can be rebuilt.
 */
#include "ui/editor/DemoDragRelocateView.h"

#include "app/WorkflowEditing.h"
#include "app/WorkflowLibrary.h"
#include "ui/components/FocusChain.h"
#include "ui/editor/ActionRowView.h"
#include "ui/editor/DescriptionEditor.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMimeData>
#include <QMultiHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillery {

namespace {

// Pixels a drag near an edge scrolls the list by, per move of the pointer.
constexpr int kAutoScrollStep = 20;

} // namespace

// drag_ is given the member sequence_, because the parameter is empty after the move.
DemoDragRelocateView::DemoDragRelocateView(const ScreenContext& context, TextActionSeqPtr sequence, QWidget* parent)
    : QWidget(parent), context_(context), sequence_(std::move(sequence)), drag_(context, sequence_)
{
    setMinimumWidth(kMinimumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(0);
    column->addSpacing(2);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the focus; the list itself would be a stop that shows none.
    scroll_->setFocusPolicy(Qt::NoFocus);
    FocusChain::followFocus(scroll_);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("dropTarget"));
    content_->setAcceptDrops(true);
    // Drag and drop events on the content reach eventFilter() below; the rows do not handle them.
    content_->installEventFilter(this);
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(kRowSpacing);

    descriptionBox_ = new QGroupBox(content_);
    descriptionBox_->setObjectName(QStringLiteral("descriptionBox"));
    auto* boxLayout = new QVBoxLayout(descriptionBox_);
    boxLayout->setContentsMargins(7, 5, 7, 5);
    description_ = new DescriptionEditor(context_.editing, sequence_, descriptionBox_);
    boxLayout->addWidget(description_);
    contentColumn->addWidget(descriptionBox_);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(kRowSpacing);
    contentColumn->addLayout(rowsLayout_);
    contentColumn->addStretch(1);
    scroll_->setWidget(content_);
    column->addWidget(scroll_, 1);

    // A timer rather than a posted call: the rest of the rows come after the window has drawn.
    fillTimer_ = new QTimer(this);
    fillTimer_->setSingleShot(true);
    fillTimer_->setInterval(0);
    connect(fillTimer_, &QTimer::timeout, this, &DemoDragRelocateView::syncRows);
    connect(sequence_.get(), &TextActionSeq::actionsArrayChanged, this, &DemoDragRelocateView::syncRows);
    WorkflowLibrary& library = context_.library;
    // The signal carries a row of the library's workflow list. The range check ignores a row
    // outside the list, and the description refreshes only when that row is this sequence.
    connect(&library, &WorkflowLibrary::workflowChanged, this, [this](int row) {
        const SequenceList& workflows = context_.library.workflowsSeqArray();
        if (row >= 0 && size_t(row) < workflows.size() && workflows[size_t(row)] == sequence_)
            refreshDescription();
    });
    connect(&library, &WorkflowLibrary::workflowsReset, this, &DemoDragRelocateView::refreshDescription);
    refreshDescription();
    syncRows();
}

DemoDragRelocateView::~DemoDragRelocateView() = default;

std::vector<ActionRowView*> DemoDragRelocateView::rows() const { return rows_; }

QWidget* DemoDragRelocateView::descriptionBox() const { return descriptionBox_; }

void DemoDragRelocateView::refreshDescription()
{
    descriptionBox_->setVisible(sequence_->isDescriptionAlwaysVisible());
    description_->refresh();
}

void DemoDragRelocateView::syncRows()
{
    // Works on a copy, so a change to the sequence during the pass does not alter the list being
    // walked.
    const ActionList actions = sequence_->actionsArray();
    // A multi-hash because one action can appear more than once. Each occurrence claims one row
    // and erases that entry, so duplicates get one row each.
    QMultiHash<const TextAction*, ActionRowView*> previous;
    previous.reserve(qsizetype(rows_.size()));
    for (ActionRowView* row : rows_)
        previous.insert(row->action().get(), row);

    std::vector<ActionRowView*> next;
    next.reserve(actions.size());
    QElapsedTimer clock;
    clock.start();
    bool made = false;
    bool incomplete = false;
    for (const TextActionPtr& action : actions) {
        if (!action)
            continue;
        const auto kept = previous.find(action.get());
        if (kept != previous.end()) {
            next.push_back(kept.value());
            previous.erase(kept);
        } else if (made && clock.elapsed() >= kRowMakingMilliseconds) {
            incomplete = true;
        } else {
            made = true;
            auto* row = new ActionRowView(context_, sequence_, action, drag_, content_);
            connect(row, &ActionRowView::controlsAdded, this, &DemoDragRelocateView::controlsChanged);
            row->show();
            next.push_back(row);
        }
    }
    // A row whose menu or drag is running goes once that ends.
    for (ActionRowView* gone : std::as_const(previous)) {
        rowsLayout_->removeWidget(gone);
        gone->retire();
    }
    for (int position = 0; position < int(next.size()); ++position) {
        ActionRowView* row = next[size_t(position)];
        // Only rows out of place are moved, so an unchanged order costs no layout work.
        if (rowsLayout_->indexOf(row) == position)
            continue;
        rowsLayout_->removeWidget(row);
        rowsLayout_->insertWidget(position, row);
    }
    // The flag collects changes over timer passes, so a workflow filled in several passes emits
    // controlsChanged() once.
    chainOutdated_ = chainOutdated_ || next != rows_;
    rows_ = std::move(next);
    fillPending_ = incomplete;
    if (incomplete)
        fillTimer_->start();
    // Once for a long workflow, when its last rows are in.
    else if (std::exchange(chainOutdated_, false))
        emit controlsChanged();
}

ActionRowView* DemoDragRelocateView::rowAt(QPoint contentPosition) const
{
    // Walks up from the deepest child under the point to the row that contains it. A retired row
    // counts as no row, so a drag never targets it.
    for (QWidget* widget = content_->childAt(contentPosition); widget && widget != content_;
         widget = widget->parentWidget()) {
        if (auto* row = qobject_cast<ActionRowView*>(widget))
            return row->isRetired() ? nullptr : row;
    }
    return nullptr;
}

void DemoDragRelocateView::autoScroll(QPoint contentPosition)
{
    const QPoint inViewport = content_->mapTo(scroll_->viewport(), contentPosition);
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Scrolls kAutoScrollStep pixels per drag event when the pointer is within kAutoScrollMargin
    // of the viewport's top or bottom. For example, with a 400-pixel viewport, any y above 400
    // minus the margin scrolls down.
    if (inViewport.y() < kAutoScrollMargin)
        bar->setValue(bar->value() - kAutoScrollStep);
    else if (inViewport.y() > scroll_->viewport()->height() - kAutoScrollMargin)
        bar->setValue(bar->value() + kAutoScrollStep);
}

bool DemoDragRelocateView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != content_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        // Drags without DragRelocateDelegate's MIME type are refused and consumed, so they never
        // reach the content.
        if (!move->mimeData() || !move->mimeData()->hasFormat(DragRelocateDelegate::kMimeType)) {
            move->ignore();
            return true;
        }
        move->setDropAction(Qt::MoveAction);
        move->accept();
        const QPoint position = move->position().toPoint();
        // Reports the row under the pointer to drag_. Gaps between rows report nothing.
        if (ActionRowView* row = rowAt(position))
            drag_.entered(row->action());
        autoScroll(position);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasFormat(DragRelocateDelegate::kMimeType)) {
            drop->ignore();
            return true;
        }
        // drag_ is told of the drop before it is accepted as a move.
        drag_.dropped();
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace quillery
