#include "ui/panels/words/ReadingTimeActionPanelView.h"

namespace quillery {

ReadingTimeActionPanelView::ReadingTimeActionPanelView(TextActionReadingTime& action, const ScreenContext& context,
                                                       QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    buildForm(*this, rows);
    // The label wraps in its own width; field and stepper stand together at the trailing end.
    auto* row = findChild<QWidget*>(QStringLiteral("WordsPerMinuteRow"));
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    auto* label = findChild<QLabel*>(QStringLiteral("WordsPerMinuteLabel"));
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    auto* field = findChild<IntegerField*>(QStringLiteral("WordsPerMinute"));
    field->setFixedWidth(kFieldWidth);
    layout->setStretchFactor(field, 0);
    layout->insertStretch(1, 1);
    layout->setSpacing(3);
}

} // namespace quillery
