#pragma once

#include "ui/library/WorkflowItemView.h"

#include <QStringList>

namespace quillery {

// The row of a built-in one-action sequence: the icon tile, the name and, while the action's kind
// is new, the badges at the trailing edge: "New" (unless it is AI Conversion), then "AI" for the
// AI kinds (AI Conversion, Generate Image, Text to Speech).
class TextActionItemView {
public:
    static constexpr int kBadgeSpacing = 2;
    static constexpr int kBadgePadding = 3;
    static constexpr qreal kBadgeCornerRadius = 5;

    // The badge texts for a first action's kind and flag, in order.
    [[nodiscard]] static QStringList badgeTexts(std::optional<int> firstActionKind, bool isNew);

    [[nodiscard]] static RowLayout layout(const RowContent& content, const QRect& rect, const QFont& font, bool dark);
    static void paint(QPainter& painter, const RowLayout& layout, const QPalette& palette);
};

} // namespace quillery
