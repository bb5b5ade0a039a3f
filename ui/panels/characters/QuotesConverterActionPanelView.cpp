/*
 * Builds the quotes panel from its one picker row, then moves the row's label and picker to the
 * trailing end.
 */
#include "ui/panels/characters/QuotesConverterActionPanelView.h"

namespace quillery {

QuotesConverterActionPanelView::QuotesConverterActionPanelView(TextActionQuotesConverter& action,
                                                               const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    buildForm(*this, rows, FormLayout{.spacing = 0});
    // Label and picker together at the trailing end.
    auto* layout = static_cast<QHBoxLayout*>(findChild<PickerRow*>(QStringLiteral("ConversionRow"))->layout());
    // Item 1 of the row's layout is deleted and a stretch is inserted first, so the free space
    // lies before the label and picker.
    delete layout->takeAt(1);
    layout->insertStretch(0, 1);
}

} // namespace quillery
