/*
 * Builds the style panel as one picker row listing the display name of every
 * SpecialTransformationsType value in numeric order, so the entry at index i names the value i.
 * The picker is bound to transformationType, and choices write into the action's options.
 */
#include "ui/panels/characters/SpecialTransformationsActionPanelView.h"

namespace quillery {

SpecialTransformationsActionPanelView::SpecialTransformationsActionPanelView(TextActionSpecialTransformations& action,
                                                                             const ScreenContext& context,
                                                                             QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    // The engine's own names, which the action's title uses too.
    QStringList entries;
    // Each raw number from 0 up to kSpecialTransformationsTypeCount - 1 is cast straight to the
    // enum, so the enum's values must run without gaps from 0.
    for (int raw = 0; raw < kSpecialTransformationsTypeCount; ++raw)
        entries << displayName(static_cast<SpecialTransformationsType>(raw));
    auto* row = new PickerRow(tr("Style"), entries, 0, this);
    row->setObjectName(QStringLiteral("TransformationTypeRow"));
    row->picker()->setObjectName(QStringLiteral("TransformationType"));
    formColumn(*this, FormLayout{.margin = -1})->addWidget(row);
    bindPicker(row->picker(), &Options::transformationType);
}

} // namespace quillery
