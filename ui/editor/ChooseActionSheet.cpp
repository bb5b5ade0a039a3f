#include "ui/editor/ChooseActionSheet.h"

#include "ui/components/DialogSizing.h"
#include "ui/editor/ChooseActionView.h"

#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

ChooseActionSheet::ChooseActionSheet(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), view_(new ChooseActionView(context, this))
{
    setWindowTitle(tr("Choose action"));
    setWindowModality(Qt::WindowModal);
    resize(380, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // A pick or "Cancel" ends the sheet; Esc rejects it, which changes nothing either.
    connect(view_, &ChooseActionView::finished, this, &QDialog::reject);
}

ChooseActionSheet* ChooseActionSheet::open(const ScreenContext& context, QWidget* parent)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* sheet = new ChooseActionSheet(context, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Inside a small window, a sheet no larger than the window.
    if (window)
        sheet->resize(std::min(sheet->width(), std::max(300, window->width() - 40)),
                      std::min(sheet->height(), std::max(320, window->height() - 40)));
    keepTitleVisible(*sheet);
    sheet->view_->reset();
    sheet->QDialog::open();
    sheet->view_->focusSearch(Qt::OtherFocusReason);
    return sheet;
}

} // namespace quillery
