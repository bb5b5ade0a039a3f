#include "ui/editor/DescriptionEditor.h"

#include "app/WorkflowEditing.h"

#include <algorithm>

namespace quillery {

DescriptionEditor::DescriptionEditor(WorkflowEditing& editing, TextActionSeqPtr sequence, QWidget* parent)
    : PlainTextEdit(parent), editing_(editing), sequence_(std::move(sequence))
{
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(kPlaceholder);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont footnote = font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    setFont(footnote);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        if (!loading_)
            edited();
    });
    refresh();
    updateHeight();
}

void DescriptionEditor::refresh()
{
    const QString description = sequence_->description();
    if (description == toPlainText())
        return;
    loading_ = true;
    setPlainText(description);
    loading_ = false;
}

int DescriptionEditor::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    return fontMetrics().lineSpacing() * lines + int(2 * document()->documentMargin()) + margins.top()
         + margins.bottom() + 2;
}

int DescriptionEditor::wrappedLines() const
{
    // Measured on the text: the editor lays out only what it shows.
    const int width = std::max(1, viewport()->width() - int(2 * document()->documentMargin()));
    const QString text = toPlainText();
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap,
                                                    text.isEmpty() ? QStringLiteral(" ") : text);
    const int lineSpacing = std::max(1, fontMetrics().lineSpacing());
    return std::max(1, (bounds.height() + lineSpacing / 2) / lineSpacing);
}

QSize DescriptionEditor::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightForLines(std::min(wrappedLines(), kMaximumLines))};
}

void DescriptionEditor::updateHeight()
{
    const int lines = wrappedLines();
    setVerticalScrollBarPolicy(lines > kMaximumLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = heightForLines(std::min(lines, kMaximumLines));
    if (height != this->height())
        setFixedHeight(height);
}

void DescriptionEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // The wrapping follows the width.
    updateHeight();
}

void DescriptionEditor::edited() { editing_.setDescription(sequence_, toPlainText()); }

} // namespace quillery
