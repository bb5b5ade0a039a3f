#include "ui/components/MyTextEditor.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillery {

int editorPointSize(int storedSize)
{
    return std::clamp(storedSize, 6, 200);
}

namespace {

// Wrapping by words, Qt looks across a whole run without spaces for a break on every line it
// lays out, so the time grows with the square of the run: a pasted 1 MB token takes minutes.
// Beyond this length the editor breaks lines anywhere, which lays any text out in linear time.
constexpr qsizetype kLongestRunWrappedByWords = 4096;

bool holdsRunTooLongToWrapByWords(QStringView text)
{
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > kLongestRunWrappedByWords)
            return true;
    }
    return false;
}

} // namespace

MyTextEditor::MyTextEditor(QBindable<int> fontSize, QWidget* parent)
    : PlainTextEdit(parent), fontSize_(fontSize)
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(4, 4, 4, 4);
    applyFontSize();
    fontSizeNotifier_ = fontSize_.addNotifier([this] { applyFontSize(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (settingText_)
            return;
        const QString text = toPlainText();
        fitWrapModeTo(text);
        emit textEdited(text);
    });
}

void MyTextEditor::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    // Chosen before the text goes in, which lays it out.
    fitWrapModeTo(text);
    settingText_ = true;
    setPlainText(text);
    settingText_ = false;
}

void MyTextEditor::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText() && holdsRunTooLongToWrapByWords(source->text()))
        setWordWrapMode(QTextOption::WrapAnywhere);
    PlainTextEdit::insertFromMimeData(source);
}

void MyTextEditor::fitWrapModeTo(QStringView text)
{
    const QTextOption::WrapMode mode =
        holdsRunTooLongToWrapByWords(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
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
