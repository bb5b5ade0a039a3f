/*
 * Builds the converter form, right-aligns the Convert label in a fixed box with stretch after the
 * picker, and moves the Format and To labels beside their fields at the trailing edge. On appear
 * it clears the stored new flag and fills empty patterns in one updateOptions call. It then calls
 * optionsChanged so the view follows. updateView renames the Format label to "From" when dates are
 * rewritten.
 */
#include "ui/panels/dates/DateConverterActionPanelView.h"

#include "base/Environment.h"
#include "engine/FlagStore.h"
#include "text/DatePatterns.h"
#include "ui/panels/dates/DateConverterHelpSheetView.h"

#include <QToolButton>

namespace quillery {

namespace {

constexpr QSize kConvertLabelSize{68, 25};

// Label and field at the trailing edge: the row's stretch goes before the label.
void alignToTrailingEdge(TextRow* row)
{
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->removeWidget(row->label());
    layout->insertWidget(1, row->label());
}

} // namespace

DateConverterActionPanelView::DateConverterActionPanelView(TextActionDateConverter& action,
                                                           const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 4});
    addRows(*this, column, rows);

    auto* convertRow = findChild<PickerRow*>(QStringLiteral("DateConverterTypeRow"));
    convertRow->label()->setFixedSize(kConvertLabelSize);
    convertRow->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch after the picker keeps the label and picker together at the leading side.
    static_cast<QHBoxLayout*>(convertRow->layout())->addStretch(1);
    auto* formatRow = findChild<TextRow*>(QStringLiteral("FormatRow"));
    alignToTrailingEdge(formatRow);
    alignToTrailingEdge(findChild<TextRow*>(QStringLiteral("toFormatRow")));
    formatLabel_ = formatRow->label();

    help_ = DateConverterHelpSheetView::addHelpRow(column, this);
    refresh();
}

bool DateConverterActionPanelView::showingSheet() const { return DateConverterHelpSheetView::isOpen(help_); }

void DateConverterActionPanelView::onAppear()
{
    // Cleared on every appear, before any check, so it happens even when nothing needs filling.
    FlagStore::current()->setFlag(TextActionDateConverter::kNewBadge.key(), false);
    const Options current = options();
    // A locale with no short pattern gives an empty string, which leaves fillFormat false and the
    // format untouched.
    const QString format = current.format.isEmpty() ? shortDateTimePattern(Environment::current()->locale) : QString();
    const bool fillFormat = !format.isEmpty();
    const bool fillToFormat = current.toFormat.isEmpty();
    if (!fillFormat && !fillToFormat)
        return;
    // Both fills go into one update, so optionsChanged runs once. When neither fill is needed, the
    // method has already returned.
    typedAction()->updateOptions([&](Options& options) {
        if (fillFormat)
            options.format = format;
        if (fillToFormat)
            options.toFormat = Options{}.toFormat;
    });
    optionsChanged();
}

void DateConverterActionPanelView::updateView(const Options& options)
{
    // dateFormat shows "From"; both Unix conversions keep "Format".
    const QString label = options.dateConverterType == DateConverterType::dateFormat ? tr("From") : tr("Format");
    if (formatLabel_->text() != label)
        formatLabel_->setText(label);
}

} // namespace quillery
