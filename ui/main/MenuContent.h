#pragma once

#include "app/ScreenContext.h"

#include <QWidget>

namespace quillery {

class ActionsAndWorkFlowsSeqListView;
class NavigationStack;

// The side menu: a navigation stack whose root page is the list of workflows and built-in
// sequences.
class MenuContent : public QWidget {
    Q_OBJECT

public:
    explicit MenuContent(const ScreenContext& context, QWidget* parent = nullptr);

    NavigationStack* stack() const { return stack_; }
    ActionsAndWorkFlowsSeqListView* list() const { return list_; }

private:
    NavigationStack* stack_ = nullptr;
    ActionsAndWorkFlowsSeqListView* list_ = nullptr;
};

} // namespace quillery
