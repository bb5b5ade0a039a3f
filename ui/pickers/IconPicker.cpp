/*
 * A push button that shows the chosen symbol's icon and name and opens a window-modal SymbolPicker
 * on each click. picker_ is a QPointer, so once the dialog closes and deletes itself it reads
 * null, and the next click opens a new picker instead of being ignored.
 */
#include "ui/pickers/IconPicker.h"

#include "ui/components/IconLibrary.h"
#include "ui/pickers/SymbolPicker.h"

namespace quillery {

IconPicker::IconPicker(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("iconPicker"));
    setIconName(kInitialIcon);
    connect(this, &QPushButton::clicked, this, &IconPicker::openPicker);
}

void IconPicker::setIconName(const QString& name)
{
    icon_ = name;
    setIcon(IconLibrary::icon(name));
    setText(name);
}

void IconPicker::openPicker()
{
    if (picker_)
        return;
    picker_ = new SymbolPicker(icon_, this);
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    picker_->setWindowModality(Qt::WindowModal);
    connect(picker_, &SymbolPicker::symbolPicked, this, &IconPicker::setIconName);
    picker_->open();
}

} // namespace quillery
