#pragma once

#include "ui/library/RowLayout.h"

#include <QFont>
#include <QRect>

class QPainter;
class QPalette;

namespace quillery {

// The row of a user workflow: the icon tile, then the name.
class WorkflowItemView {
public:
    static constexpr int kLeadingInset = 16;
    static constexpr int kTrailingInset = 16;
    static constexpr int kSpacing = 8;
    static constexpr int kRowHeight = 44;

    [[nodiscard]] static RowLayout layout(const RowContent& content, const QRect& rect, const QFont& font, bool dark);
    static void paint(QPainter& painter, const RowLayout& layout, const QPalette& palette);
};

} // namespace quillery
