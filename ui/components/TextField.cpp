#include "ui/components/TextField.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include <limits>

namespace quillery {

TextField::TextField(QWidget* parent) : TextField(QString(), parent) {}

TextField::TextField(const QString& value, QWidget* parent) : QLineEdit(parent)
{
    // QLineEdit cuts text at 32,767 characters by default; a value is kept whole.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, &TextField::textWasEdited);
    setValue(value);
}

void TextField::setValue(const QString& value)
{
    if (value == value_.value())
        return;
    display(value_.take(value));
    // The start of a long value, not the end of its start.
    if (showsPart())
        setCursorPosition(0);
}

void TextField::display(const QString& text)
{
    if (this->text() != text)
        setText(text);
    updateToolTip();
}

bool TextField::event(QEvent* event)
{
    // The selection an edit will replace, taken before any input acts on it.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease:
        noteSelection();
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void TextField::noteSelection()
{
    selectionStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
    selectionEnd_ = hasSelectedText() ? selectionEnd() : cursorPosition();
}

bool TextField::selectionReachesTheRest() const { return value_.reachesTheRest(selectionStart_, selectionEnd_); }

// A masked field gives nothing out.
bool TextField::copiesToTheEnd() const { return echoMode() == QLineEdit::Normal && selectionReachesTheRest(); }

void TextField::textWasEdited(const QString& text)
{
    const QString& value = value_.edited(text, selectionStart_, selectionEnd_);
    selectionStart_ = selectionEnd_ = 0;
    updateToolTip();
    emit valueEdited(value);
}

void TextField::step(bool back)
{
    const std::optional<QString> shown = back ? value_.undo() : value_.redo();
    if (!shown)
        return;
    display(*shown);
    emit valueEdited(value_.value());
}

void TextField::copyToTheEnd(bool cut)
{
    QGuiApplication::clipboard()->setText(selectedText() + value_.rest());
    if (cut)
        del();
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (partly_shown::handleEditKey(
            *event, value_, !isReadOnly(), copiesToTheEnd(), [this](bool back) { step(back); },
            [this](bool cut) { copyToTheEnd(cut); }))
        return;
    QLineEdit::keyPressEvent(event);
}

void TextField::contextMenuEvent(QContextMenuEvent* event)
{
    noteSelection();
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    partly_shown::retargetEditActions(
        *menu, *this, value_, !isReadOnly(), copiesToTheEnd(), [this](bool back) { step(back); },
        [this](bool cut) { copyToTheEnd(cut); });
    menu->popup(event->globalPos());
}

void TextField::updateToolTip() { partly_shown::updateToolTip(*this, value_, partToolTip_); }

} // namespace quillery
