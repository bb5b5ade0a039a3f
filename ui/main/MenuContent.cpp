#include "ui/main/MenuContent.h"

#include "ui/components/NavigationStack.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"

#include <QVBoxLayout>

namespace quillery {

MenuContent::MenuContent(const ScreenContext& context, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack_ = new NavigationStack(this);
    layout->addWidget(stack_);
    list_ = new ActionsAndWorkFlowsSeqListView(context, *stack_, stack_);
}

} // namespace quillery
