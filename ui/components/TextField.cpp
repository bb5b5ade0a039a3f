#include "ui/components/TextField.h"

#include "base/MimeText.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <limits>
#include <utility>

namespace quillery {

TextField::TextField(QWidget* parent) : TextField(QString(), parent) {}

TextField::TextField(const QString& value, QWidget* parent) : QLineEdit(parent)
{
    // QLineEdit cuts text at 32,767 characters by default; a value is kept whole.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, &TextField::textWasEdited);
    // What an edit replaced: the selection as the user leaves it, and as it was when Qt began to
    // handle an input (see HeldSelection), which may move it before it tells the edit.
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
    if (selectionHeld_)
        return;
    selectionStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
    selectionEnd_ = hasSelectedText() ? selectionEnd() : cursorPosition();
}

bool TextField::isMasked() const { return echoMode() != QLineEdit::Normal; }

void TextField::setKeepsNoHistory()
{
    keepsNoHistory_ = true;
    value_.setKeepsHistory(false);
    forgetEdits();
}

void TextField::forgetEdits()
{
    const int cursor = cursorPosition();
    const int start = selectionStart();
    const int length = int(selectedText().size());
    // Setting the text is the one way to clear Qt's record.
    setText(text());
    if (length > 0)
        setSelection(cursor == start ? start + length : start, cursor == start ? -length : length);
    else
        setCursorPosition(cursor);
}

bool TextField::keepsHistory()
{
    const bool keeps = !keepsNoHistory() && (value_.showsPart() || value_.canUndo() || value_.canRedo());
    value_.setKeepsHistory(keeps);
    return keeps;
}

// A masked field gives nothing out.
bool TextField::copiesToTheEnd() const
{
    return !isMasked() && value_.showsPart() && hasSelectedText() && selectionEnd() == text().size();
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
    QString inserted = text.sliced(same, text.size() - sameEnd - same);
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
    value_.viewChanged(from, to, std::move(inserted), withRest, kind);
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

void TextField::pasteExactly(QClipboard::Mode mode)
{
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData(mode);
    const std::optional<QString> pasted = offered ? plainTextOf(*offered) : std::nullopt;
    if (!pasted || (pasted->isEmpty() && !hasSelectedText()))
        return;
    const exact_text::HeldSelection held(selectionHeld_, [this] { noteSelection(); });
    insert(*pasted);
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    const exact_text::HeldSelection held(selectionHeld_, [this] { noteSelection(); });
    // A secret's or masked field's own Undo and Redo: it keeps no history, so they do nothing (Qt's
    // would bring back what it recorded, or empty the field without telling the edit).
    if (exact_text::handleEditKey(
            *event, !isReadOnly(), keepsHistory() || keepsNoHistory(), copiesToTheEnd(), [this](bool back) { step(back); },
            [this](bool cut) { copyToTheEnd(cut); }))
        return;
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        pasteExactly(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    const exact_text::HeldSelection held(selectionHeld_, [this] { noteSelection(); });
    QLineEdit::inputMethodEvent(event);
}

void TextField::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection, as Qt's field does, but exactly.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() != Qt::MiddleButton || isReadOnly() || !clipboard->supportsSelection()) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    deselect();
    pasteExactly(QClipboard::Selection);
}

void TextField::dropEvent(QDropEvent* event)
{
    const exact_text::HeldSelection held(selectionHeld_, [this] { noteSelection(); });
    const QMimeData* dropped = event->mimeData();
    const std::optional<QString> text = dropped ? plainTextOf(*dropped) : std::nullopt;
    if (!text) {
        event->ignore();
        return;
    }
    // Qt's own drop, of the data's exact text.
    QMimeData exact;
    exact.setText(*text);
    QDropEvent forwarded(event->position(), event->possibleActions(), &exact, event->buttons(), event->modifiers(),
                         event->type());
    forwarded.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&forwarded);
    event->setDropAction(forwarded.dropAction());
    event->setAccepted(forwarded.isAccepted());
}

void TextField::contextMenuEvent(QContextMenuEvent* event)
{
    noteSelection();
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    exact_text::retargetEditActions(
        *menu, *this, value_, !isReadOnly(), keepsHistory() || keepsNoHistory(), copiesToTheEnd(),
        [this](bool back) { step(back); }, [this](bool cut) { copyToTheEnd(cut); });
    if (QAction* paste = exact_text::standardAction(*menu, "edit-paste", "&Paste"))
        exact_text::retarget(paste, *this, paste->isEnabled(), [this] { pasteExactly(QClipboard::Clipboard); });
    menu->popup(event->globalPos());
}

void TextField::updateToolTip() { exact_text::updateToolTip(*this, value_, partToolTip_); }

} // namespace quillery
