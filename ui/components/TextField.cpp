#include "ui/components/TextField.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <limits>

namespace quillery {

TextField::TextField(QWidget* parent) : TextField(QString(), parent) {}

TextField::TextField(const QString& value, QWidget* parent) : QLineEdit(parent)
{
    // QLineEdit cuts text at 32,767 characters by default; a value is kept whole.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, &TextField::textWasEdited);
    // Both come after the edit that moved the selection: at an edit, this is still the selection it
    // replaced.
    connect(this, &QLineEdit::selectionChanged, this, &TextField::noteSelection);
    connect(this, &QLineEdit::cursorPositionChanged, this, &TextField::noteSelection);
    setValue(value);
}

void TextField::setValue(const QString& value)
{
    if (value == value_.text())
        return;
    display(value_.take(value, kLongestShownValue));
    // The start of a long value, not the end of its start.
    if (showsPart())
        setCursorPosition(0);
}

void TextField::display(QStringView text)
{
    if (this->text() != text)
        setText(text.toString());
    noteSelection();
    updateToolTip();
}

void TextField::noteSelection()
{
    selectionStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
    selectionEnd_ = hasSelectedText() ? selectionEnd() : cursorPosition();
}

bool TextField::keepsHistory()
{
    const bool keeps = echoMode() == QLineEdit::Normal && (value_.showsPart() || value_.canUndo() || value_.canRedo());
    value_.setKeepsHistory(keeps);
    return keeps;
}

// A masked field gives nothing out.
bool TextField::copiesToTheEnd() const
{
    return echoMode() == QLineEdit::Normal && value_.showsPart() && hasSelectedText()
           && selectionEnd() == text().size();
}

void TextField::textWasEdited(const QString& text)
{
    const QStringView was = value_.shown();
    // What the edit did: what lies between the common start and the common end of the text before
    // and after it, that end kept after the cursor (which an edit leaves at its end).
    const qsizetype shorter = std::min(was.size(), text.size());
    const qsizetype afterCursor = text.size() - cursorPosition();
    qsizetype sameEnd = 0;
    while (sameEnd < shorter && sameEnd < afterCursor && was[was.size() - 1 - sameEnd] == text[text.size() - 1 - sameEnd])
        ++sameEnd;
    qsizetype same = 0;
    while (same < shorter - sameEnd && was[same] == text[same])
        ++same;
    const qsizetype from = same;
    const qsizetype to = was.size() - sameEnd;
    const QString inserted = text.sliced(same, text.size() - sameEnd - same);
    const bool selected = selectionStart_ < selectionEnd_;
    // An edit of a selection that reaches the end of the shown start takes the rest with it.
    const bool withRest = value_.showsPart() && to > from && to == was.size() && selected
                          && selectionEnd_ == was.size() && selectionStart_ <= from;
    ExactText::EditKind kind = ExactText::EditKind::other;
    if (from == to)
        kind = ExactText::EditKind::typing;
    else if (inserted.isEmpty() && !selected)
        kind = ExactText::EditKind::erasing;
    keepsHistory();
    value_.viewChanged(from, to, inserted, withRest, kind);
    updateToolTip();
    emit valueEdited(value_.text());
}

void TextField::step(bool back)
{
    const std::optional<ExactText::Stepped> stepped = back ? value_.undo() : value_.redo();
    if (!stepped)
        return;
    display(value_.showStart(kLongestShownValue));
    setCursorPosition(int(std::min(stepped->cursor, value_.shownLength())));
    emit valueEdited(value_.text());
}

void TextField::copyToTheEnd(bool cut)
{
    QGuiApplication::clipboard()->setText(selectedText().append(value_.rest()));
    if (cut)
        del();
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (exact_text::handleEditKey(
            *event, !isReadOnly(), keepsHistory(), copiesToTheEnd(), [this](bool back) { step(back); },
            [this](bool cut) { copyToTheEnd(cut); }))
        return;
    QLineEdit::keyPressEvent(event);
}

void TextField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    exact_text::retargetEditActions(
        *menu, *this, value_, !isReadOnly(), keepsHistory(), copiesToTheEnd(), [this](bool back) { step(back); },
        [this](bool cut) { copyToTheEnd(cut); });
    menu->popup(event->globalPos());
}

void TextField::updateToolTip() { exact_text::updateToolTip(*this, value_, partToolTip_); }

} // namespace quillery
