#include "ui/panels/formats/JSONtoCSVActionPanelView.h"

namespace quillery {

namespace {

void putInLabelBox(QLabel* label)
{
    label->setFixedSize(JSONtoCSVActionPanelView::kLabelBox);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

JSONtoCSVActionPanelView::JSONtoCSVActionPanelView(TextActionJSONtoCSV& action, const ScreenContext& context,
                                                   QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    buildForm(*this, rows, FormLayout{.spacing = 10});

    // The picker follows its label directly.
    auto* directionRow = findChild<PickerRow*>(QStringLiteral("ConversionRow"));
    putInLabelBox(directionRow->label());
    auto* directionLayout = static_cast<QHBoxLayout*>(directionRow->layout());
    delete directionLayout->takeAt(1);
    directionLayout->addStretch(1);

    // An empty hint line under the label keeps it level with the field above the hint.
    auto* delimiterRow = findChild<TextRow*>(QStringLiteral("DelimiterRow"));
    putInLabelBox(delimiterRow->label());
    putUnder(delimiterRow->label(), hintLabel(QString(), this));
    QLabel* hint = hintLabel(tr("For tab delimiter set \\t"), this);
    hint->setObjectName(QStringLiteral("DelimiterHint"));
    putUnder(delimiterRow->field(), hint, 1);
}

} // namespace quillery
