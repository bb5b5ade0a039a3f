#pragma once

#include "app/ScreenContext.h"

#include <QWidget>

namespace quillery {

// The side menu: a navigation stack whose root page is the list of workflows and built-in
// sequences.
class MenuContent : public QWidget {
    Q_OBJECT

public:
    explicit MenuContent(const ScreenContext& context, QWidget* parent = nullptr);
};

} // namespace quillery
