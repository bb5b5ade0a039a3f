#include "ui/panels/characters/ConvertActionPanelView.h"

#include "ui/components/IconLibrary.h"

#include <QToolButton>

namespace quillery {

namespace {
constexpr int kWordListIconSize = 22;
}

ConvertActionPanelView::ConvertActionPanelView(TextActionConvertCase& action, const ScreenContext& context,
                                               QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this);
    addRows(*this, column, rows);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("WordListRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 8, 0, 1);
    layout->addStretch(1);
    auto* button = new QToolButton(row);
    button->setObjectName(QStringLiteral("CapitalizationDictionary"));
    button->setIcon(IconLibrary::icon(u"list.bullet.circle"));
    button->setIconSize(QSize(kWordListIconSize, kWordListIconSize));
    button->setAutoRaise(true);
    button->setToolTip(tr("Capitalization Dictionary"));
    button->setAccessibleName(button->toolTip());
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this] { showingSheet_ = !showingSheet_; });
    form_detail::addShownWhen(*this, column, row,
                              [](const Options& options) { return options.caseType == ConvertCaseType::titleCase; });
}

} // namespace quillery
