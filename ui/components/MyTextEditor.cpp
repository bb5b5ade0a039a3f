/*
 * Holds a framed plain-text editor at the stored text size: the constructor applies the clamped
 * size once and again on each change of the bound value. fitHeightToText turns on a mode in which
 * the height follows the text. In that mode followTextHeight runs after each change of the
 * document's contents, each resize (the text is laid out again at the new width) and each font
 * change. Focus changes only repaint, since paintEvent picks the frame from hasFocus.
 */
#include "ui/components/MyTextEditor.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace quillery {

int editorPointSize(int storedSize)
{
    // Example: a stored 0 draws at 6 points, 500 at 200, and 12 at 12.
    return std::clamp(storedSize, 6, 200);
}

MyTextEditor::MyTextEditor(QBindable<int> fontSize, QWidget* parent)
    : PlainTextEdit(parent), fontSize_(fontSize)
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(4, 4, 4, 4);
    applyFontSize();
    // The notifier is kept as a member, and each change of the stored size reaches applyFontSize
    // while it lives. Its setFont sends the FontChange that changeEvent answers.
    fontSizeNotifier_ = fontSize_.addNotifier([this] { applyFontSize(); });
    connect(this, &PlainTextEdit::valueEdited, this, &MyTextEditor::textEdited);
    // Starts from an empty text through showValue, so nothing counts as an edit.
    showValue(QString());
}

void MyTextEditor::applyFontSize()
{
    QFont font = this->font();
    font.setPointSize(editorPointSize(fontSize_.value()));
    setFont(font);
}

void MyTextEditor::fitHeightToText(int leastHeight)
{
    // Only the first call turns the scroll bar off and connects contentsChanged. A later call only
    // changes the least height, so the slot is never connected twice.
    const bool first = leastHeight_ < 0;
    leastHeight_ = leastHeight;
    if (first) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(document(), &QTextDocument::contentsChanged, this, &MyTextEditor::followTextHeight);
    }
    followTextHeight();
}

void MyTextEditor::followTextHeight()
{
    if (leastHeight_ < 0)
        return;
    // The height is twice the document margin, plus each block's laid-out height, plus the
    // viewport margins and frame. Example: margin 4 and two blocks of 17 px give 8 + 34 = 42. With
    // 4 + 4 of viewport margin and no frame that makes 50, unless leastHeight_ is larger.
    qreal text = 2 * document()->documentMargin();
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        text += blockBoundingRect(block).height();
    const QMargins margins = viewportMargins();
    setFixedHeight(std::max(leastHeight_, int(std::ceil(text)) + margins.top() + margins.bottom() + 2 * frameWidth()));
}

void MyTextEditor::resizeEvent(QResizeEvent* event)
{
    PlainTextEdit::resizeEvent(event);
    // The text is laid out again at the new width.
    followTextHeight();
}

void MyTextEditor::changeEvent(QEvent* event)
{
    PlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        followTextHeight();
}

void MyTextEditor::focusInEvent(QFocusEvent* event)
{
    PlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void MyTextEditor::focusOutEvent(QFocusEvent* event)
{
    PlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

void MyTextEditor::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    // The frame: a thin grey rounded outline at half opacity, over the edges of the view; in the
    // highlight colour while the editor has the focus, which a read-only one shows no cursor for.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        // The 2 px pen is inset by 1 so that its whole width lies inside the viewport. The 1 px
        // grey pen below is inset by 0.5 so that it covers whole pixels.
        painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 5, 5);
        return;
    }
    QColor grey(Qt::gray);
    grey.setAlphaF(0.5f);
    painter.setPen(QPen(grey, 1.0));
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

} // namespace quillery
