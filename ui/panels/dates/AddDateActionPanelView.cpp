/*
 * Builds the add-date form from the header's rows, moves the position stepper ahead of its number
 * and adds the symbols help button last. It then refreshes once so row visibility and labels match
 * the stored options. On appear it seeds an empty format from the locale, and updateView renames
 * the shared text row by placement.
 */
#include "ui/panels/dates/AddDateActionPanelView.h"

#include "base/Environment.h"
#include "text/DatePatterns.h"
#include "ui/panels/dates/DateConverterHelpSheetView.h"

#include <QToolButton>

namespace quillery {

AddDateActionPanelView::AddDateActionPanelView(TextActionAddDate& action, const ScreenContext& context,
                                               QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 6});
    addRows(*this, column, rows);
    // Kept so updateView can rename the one text row that serves before, after and replace.
    textLabel_ = findChild<TextRow*>(QStringLiteral("InsetBeforeAfterTextRow"))->label();

    // The stepper comes before the number it changes.
    auto* positionRow = findChild<QWidget*>(QStringLiteral("PositionRow"));
    auto* stepper = findChild<Stepper*>(QStringLiteral("Position"));
    auto* positionLayout = static_cast<QHBoxLayout*>(positionRow->layout());
    positionLayout->removeWidget(stepper);
    // Taking the stepper out and inserting it at index 1 places it right after the row's first
    // item.
    positionLayout->insertWidget(1, stepper);

    help_ = DateConverterHelpSheetView::addHelpRow(column, this);
    // Runs after textLabel_ is set, since updateView uses it.
    refresh();
}

bool AddDateActionPanelView::showingSheet() const { return DateConverterHelpSheetView::isOpen(help_); }

void AddDateActionPanelView::onAppear()
{
    if (TextActionAddDate* action = typedAction())
        action->setIsNew(false);
    // Any existing pattern, typed or not, is kept; only an empty one is filled.
    if (!options().format.isEmpty())
        return;
    const QString format = shortDateTimePattern(Environment::current()->locale);
    // If the locale gives no pattern, the option stays empty.
    if (!format.isEmpty())
        write(&Options::format, format);
}

void AddDateActionPanelView::updateView(const Options& options)
{
    const bool replace = options.textPosition == AddTextPositionType::replaceText;
    const QString label = options.textPosition == AddTextPositionType::beforeText ? tr("Before Text:")
                        : options.textPosition == AddTextPositionType::afterText  ? tr("After Text:")
                                                                                   : tr("Text:");
    if (textLabel_->text() != label)
        textLabel_->setText(label);
    // Only replace gets the minimum width and right alignment; for example, afterText resets the
    // minimum to 0 and aligns left.
    textLabel_->setMinimumWidth(replace ? kTextLabelMinimumWidth : 0);
    textLabel_->setAlignment(replace ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace quillery
