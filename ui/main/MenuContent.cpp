/*
 * Builds the side menu as a margin-free column holding a single navigation stack, with the
 * sequence list as its root page; focusSearch only forwards to that list.
 */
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
    auto* stack = new NavigationStack(this);
    stack->setObjectName(QStringLiteral("menuStack"));
    layout->addWidget(stack);
    list_ = new ActionsAndWorkFlowsSeqListView(context, *stack, stack);
    list_->setObjectName(QStringLiteral("seqList"));
}

// OtherFocusReason tells the list that code moved the focus, not a click or Tab.
void MenuContent::focusSearch() { list_->focusSearch(Qt::OtherFocusReason); }

} // namespace quillery
