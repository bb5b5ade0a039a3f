#include "ui/components/MyTextEditor.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillery {

int editorPointSize(int storedSize)
{
    return std::clamp(storedSize, 6, 200);
}

MyTextEditor::MyTextEditor(QBindable<int> fontSize, QWidget* parent)
    : PlainTextEdit(parent), fontSize_(fontSize)
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(4, 4, 4, 4);
    applyFontSize();
    fontSizeNotifier_ = fontSize_.addNotifier([this] { applyFontSize(); });
    connect(this, &PlainTextEdit::valueEdited, this, &MyTextEditor::textEdited);
    showValue(QString());
}

void MyTextEditor::applyFontSize()
{
    QFont font = this->font();
    font.setPointSize(editorPointSize(fontSize_.value()));
    setFont(font);
}

void MyTextEditor::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    // The frame: a thin grey rounded outline at half opacity, over the edges of the view.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.5f);
    painter.setPen(QPen(grey, 1.0));
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

} // namespace quillery
