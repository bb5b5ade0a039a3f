#pragma once

#include "app/ScreenContext.h"

#include <QFrame>

namespace quillery {

class ChooseActionView;

// The choose-action view in a 305 × 600 popup below an anchor button, or above it where the screen
// has more room there; smaller where the screen is. A click outside it closes it and changes nothing.
class ChooseActionPopover final : public QFrame {
    Q_OBJECT

public:
    static constexpr QSize kSize{305, 600};

    explicit ChooseActionPopover(const ScreenContext& context, QWidget* anchor);

    // On the pad layout, a popover at the anchor; on the phone layout (a narrow window), the sheet.
    // Returns what opened; it deletes itself when it closes.
    static QWidget* open(const ScreenContext& context, QWidget* anchor);

private:
    ChooseActionView* view_;
};

} // namespace quillery
