/*
 * Shows the choose-action view in a Qt::Popup frame at an anchor widget. When there is no anchor,
 * or the anchor's window is narrower than Properties::kPadWidth, it opens the choose-action sheet
 * instead.
 */
#include "ui/editor/ChooseActionPopover.h"

#include "ui/components/ResponsiveView.h"
#include "ui/components/ScreenPlacement.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"

#include <QVBoxLayout>

namespace quillery {

ChooseActionPopover::ChooseActionPopover(const ScreenContext& context, QWidget* anchor)
    : QFrame(anchor, Qt::Popup), view_(new ChooseActionView(context, this))
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(view_);
    // A pick or "Cancel" closes the frame. A popover made by open() also has WA_DeleteOnClose, so
    // closing deletes it.
    connect(view_, &ChooseActionView::finished, this, &QWidget::close);
}

QWidget* ChooseActionPopover::open(const ScreenContext& context, QWidget* anchor)
{
    // A narrow window has no room for a popover; it shows the sheet, like the phone does.
    if (!anchor || anchor->window()->width() < Properties::kPadWidth)
        return ChooseActionSheet::open(context, anchor);

    auto* popover = new ChooseActionPopover(context, anchor);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The frame is sized from kSize and placed against the anchor before show(), so it first
    // appears where it belongs.
    popover->setGeometry(popupGeometry(kSize, *anchor));
    popover->view_->reset();
    popover->show();
    popover->view_->focusSearch(Qt::PopupFocusReason);
    return popover;
}

} // namespace quillery
