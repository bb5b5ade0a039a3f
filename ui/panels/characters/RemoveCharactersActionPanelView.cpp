/*
 * Builds the remove-characters panel: a picker listing every RemoveCharactersType by display name,
 * bound to the option, then the remaining rows. The position label reads "Last:" for the
 * last-characters rule and "Position:" for any other rule.
 */
#include "ui/panels/characters/RemoveCharactersActionPanelView.h"

namespace quillery {

RemoveCharactersActionPanelView::RemoveCharactersActionPanelView(TextActionRemoveCharacters& action,
                                                                 const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 10});
    QStringList entries;
    for (const RemoveCharactersType type : allRemoveCharactersTypes())
        entries << displayName(type);
    auto* ruleRow = new PickerRow(tr("Remove"), entries, 0, this);
    ruleRow->setObjectName(QStringLiteral("RemoveCharactersTypeRow"));
    ruleRow->picker()->setObjectName(QStringLiteral("RemoveCharactersType"));
    bindPicker(ruleRow->picker(), &Options::removeCharactersType);
    column->addWidget(ruleRow);

    addRows(*this, column, rows);
    positionLabel_ = findChild<QLabel*>(QStringLiteral("PositionLabel"));
    // positionLabel_ is found before this refresh, and updateView writes through it.
    refresh();
}

void RemoveCharactersActionPanelView::updateView(const Options& options)
{
    positionLabel_->setText(options.removeCharactersType == RemoveCharactersType::lastCharacters ? tr("Last:")
                                                                                                 : tr("Position:"));
}

} // namespace quillery
