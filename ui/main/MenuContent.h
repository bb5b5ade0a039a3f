#pragma once

#include "app/ScreenContext.h"

#include <QWidget>

namespace quillery {

class ActionsAndWorkFlowsSeqListView;

// The side menu: a navigation stack whose root page is the list of workflows and built-in
// sequences.
class MenuContent : public QWidget {
    Q_OBJECT

public:
    explicit MenuContent(const ScreenContext& context, QWidget* parent = nullptr);

    // The list's search takes the focus (the menu opens and an editor goes back to the list).
    void focusSearch();

private:
    ActionsAndWorkFlowsSeqListView* list_ = nullptr;
};

} // namespace quillery
