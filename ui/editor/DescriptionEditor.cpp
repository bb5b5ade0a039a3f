#include "ui/editor/DescriptionEditor.h"

#include "app/WorkflowEditing.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace quillery {

DescriptionEditor::DescriptionEditor(WorkflowEditing& editing, TextActionSeqPtr sequence, QWidget* parent)
    : PlainTextEdit(parent), editing_(editing), sequence_(std::move(sequence))
{
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(kPlaceholder);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont footnote = font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    setFont(footnote);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, &DescriptionEditor::updateHeight);
    connect(this, &PlainTextEdit::valueEdited, this, &DescriptionEditor::edited);
    connect(&editing_, &WorkflowEditing::editsRefusedChanged, this, &DescriptionEditor::updateReadOnly);
    updateReadOnly();
    refresh();
    updateHeight();
}

void DescriptionEditor::refresh() { showValue(sequence_->description()); }

void DescriptionEditor::updateReadOnly() { setReadOnly(editing_.refusesEdits(sequence_)); }

int DescriptionEditor::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    return fontMetrics().lineSpacing() * lines + int(2 * document()->documentMargin()) + margins.top()
         + margins.bottom() + 2;
}

int DescriptionEditor::wrappedLines() const
{
    // Counted on the editor's own layout of its first paragraphs, up to one line more than the box
    // shows: the text's whole layout is the editor's work at every change, and measuring the text
    // again beside it cost as much once more.
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines <= kMaximumLines; block = block.next()) {
        layout->blockBoundingRect(block); // lays the paragraph out when it is not
        lines += std::max(1, block.layout()->lineCount());
    }
    return std::max(1, lines);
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

void DescriptionEditor::edited(const QString& description)
{
    // A refused edit leaves the description as it was, and so shows it, once this edit's handling
    // is over.
    if (!editing_.setDescription(sequence_, description))
        QMetaObject::invokeMethod(this, &DescriptionEditor::refresh, Qt::QueuedConnection);
}

} // namespace quillery
