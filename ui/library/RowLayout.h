#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QModelIndex;

namespace quillery {

// What a list row shows of its sequence, read from a row of WorkflowListModel.
struct RowContent {
    QString name;
    QString icon;
    QString color;
    // The raw kind of the first action; nothing for a sequence without actions.
    std::optional<int> firstActionKind;
    bool isNew = false;

    [[nodiscard]] static RowContent of(const QModelIndex& index);
};

// A badge at the trailing edge of an action row.
struct RowBadge {
    QString text;
    QRect rect;
    QColor background;
};

// Where a row's parts go inside the row's rectangle; painting only draws this.
struct RowLayout {
    QRect tile;
    QColor tileColor;
    // Empty: the tile has no glyph.
    QString glyph;
    QRect text;
    // The name as drawn: verbatim, elided at the end only when it does not fit.
    QString shownName;
    QFont font;
    QFont badgeFont;
    std::vector<RowBadge> badges;
};

} // namespace quillery
