#pragma once

#include "app/ScreenContext.h"

#include <QDialog>

namespace quillery {

class ChooseActionView;

// The choose-action view in a window-modal dialog titled "Choose action".
class ChooseActionSheet final : public QDialog {
    Q_OBJECT

public:
    explicit ChooseActionSheet(const ScreenContext& context, QWidget* parent = nullptr);

    // Opens a new sheet over parent's window with open(); it deletes itself when it closes.
    static ChooseActionSheet* open(const ScreenContext& context, QWidget* parent);

private:
    ChooseActionView* view_;
};

} // namespace quillery
