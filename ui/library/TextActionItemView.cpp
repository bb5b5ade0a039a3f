/*
 * Lays out and paints action rows as workflow rows with badges at the trailing edge. badgeTexts
 * picks the badges from the first action's kind and the new flag. layout starts from
 * WorkflowItemView's layout, places the badges from right to left, and narrows and re-elides the
 * name so it stops before them. paint draws the workflow row and then the badges over it.
 */
#include "ui/library/TextActionItemView.h"

#include "engine/TextActionType.h"
#include "ui/components/ColorTable.h"
#include "ui/library/IconTile.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace quillery {

namespace {

bool isAIKind(int kind)
{
    return kind == rawValue(TextActionType::chatGPT) || kind == rawValue(TextActionType::generateImage) ||
           kind == rawValue(TextActionType::textToSpeech);
}

QString newText() { return QCoreApplication::translate("TextActionItemView", "New"); }
QString aiText() { return QCoreApplication::translate("TextActionItemView", "AI"); }

} // namespace

QStringList TextActionItemView::badgeTexts(std::optional<int> firstActionKind, bool isNew)
{
    // Only new rows that have a first action get badges; a new row without actions gets none.
    if (!firstActionKind || !isNew)
        return {};
    QStringList texts;
    // Example: a new chatGPT row gets only "AI", a new generateImage row gets "New" then "AI", and
    // a new row of a kind that is not AI gets only "New".
    if (*firstActionKind != rawValue(TextActionType::chatGPT))
        texts << newText();
    if (isAIKind(*firstActionKind))
        texts << aiText();
    return texts;
}

RowLayout TextActionItemView::layout(const RowContent& content, const QRect& rect, const QFont& font, bool dark)
{
    RowLayout layout = WorkflowItemView::layout(content, rect, font, dark);
    const QStringList texts = badgeTexts(content.firstActionKind, content.isNew);
    if (texts.isEmpty())
        return layout;

    layout.badgeFont = font;
    // A font sized in pixels reports a point size of -1, so its badges fall back to 9 points.
    layout.badgeFont.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.8 : 9);
    const QFontMetrics metrics(layout.badgeFont);
    // Laid out from the trailing edge: the AI badge keeps a 2-point gap behind it.
    int right = rect.right() + 1 - WorkflowItemView::kTrailingInset;
    if (isAIKind(*content.firstActionKind))
        right -= kBadgeSpacing;
    std::vector<RowBadge> badges;
    // Badges are placed from last to first, each ending kBadgeSpacing before the left edge of the
    // badge already placed. Each is inserted at the front, so badges ends up in reading order.
    for (qsizetype i = texts.size() - 1; i >= 0; --i) {
        const QString& text = texts[i];
        const QSize size(metrics.horizontalAdvance(text) + 2 * kBadgePadding, metrics.height() + 2 * kBadgePadding);
        const QRect badge(right - size.width(), rect.top() + (rect.height() - size.height()) / 2, size.width(),
                          size.height());
        // The colour is chosen by comparing with the translated AI text: "AI" badges take "green2"
        // and the others take "blue".
        const QColor background = text == aiText() ? ColorTable::color(u"green2", dark) : ColorTable::color(u"blue", dark);
        badges.insert(badges.begin(), RowBadge{text, badge, background});
        right = badge.left() - kBadgeSpacing;
    }
    layout.badges = std::move(badges);
    // The name gives way to the badges.
    const int textRight = right - WorkflowItemView::kSpacing + kBadgeSpacing;
    // When the badges fill the row, the text rectangle is kept from ending before its own left
    // edge.
    layout.text.setRight(std::max(layout.text.left(), textRight));
    // The name is elided again because WorkflowItemView elided it to the wider rectangle.
    layout.shownName = QFontMetrics(font).elidedText(content.name, Qt::ElideRight, layout.text.width());
    return layout;
}

void TextActionItemView::paint(QPainter& painter, const RowLayout& layout, const QPalette& palette)
{
    WorkflowItemView::paint(painter, layout, palette);
    // A row without badges is drawn exactly as a workflow row.
    if (layout.badges.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(layout.badgeFont);
    for (const RowBadge& badge : layout.badges) {
        QPainterPath path;
        path.addRoundedRect(QRectF(badge.rect), kBadgeCornerRadius, kBadgeCornerRadius);
        painter.fillPath(path, badge.background);
        painter.setPen(Qt::white);
        painter.drawText(badge.rect, Qt::AlignCenter, badge.text);
    }
    painter.restore();
}

} // namespace quillery
