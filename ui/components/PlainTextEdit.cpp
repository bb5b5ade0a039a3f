#include "ui/components/PlainTextEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace quillery {

PlainTextEdit::PlainTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    applyTabStop();
    // Announced before the changed lines are laid out, so that they are laid out once, by the rule.
    connect(document(), &QTextDocument::contentsChange, this, &PlainTextEdit::fitLayoutToChange);
    connect(this, &QPlainTextEdit::textChanged, this, &PlainTextEdit::textWasChanged);
}

bool PlainTextEdit::holdsRunTooLongToWrapByWords(QStringView text)
{
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > kLongestRunWrappedByWords)
            return true;
    }
    return false;
}

void PlainTextEdit::fitLayoutTo(QStringView text) { setWrapsAnywhere(holdsRunTooLongToWrapByWords(text)); }

void PlainTextEdit::fitLayoutToChange(int from, int charsRemoved, int charsAdded)
{
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    if (!anywhere) {
        // Only a run through the changed place can be new (a removed blank joins two): the added
        // text and as much around it as makes a run too long.
        const int reach = int(kLongestRunWrappedByWords);
        QTextCursor around(document());
        around.setPosition(std::max(0, from - reach));
        around.setPosition(std::min(document()->characterCount() - 1, from + charsAdded + reach),
                           QTextCursor::KeepAnchor);
        // Line breaks come as U+2029, a blank like any other.
        if (holdsRunTooLongToWrapByWords(around.selectedText()))
            setWrapsAnywhere(true);
    } else if (charsRemoved > 0) {
        fitLayoutTo(toPlainText());
    }
}

void PlainTextEdit::setWrapsAnywhere(bool anywhere)
{
    const QTextOption::WrapMode mode = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

void PlainTextEdit::applyTabStop()
{
    const qreal distance = QFontMetricsF(font()).horizontalAdvance(QString(kSpacesPerTab, u' '));
    if (tabStopDistance() != distance)
        setTabStopDistance(distance);
}

void PlainTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyTabStop();
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void PlainTextEdit::showValue(const QString& value)
{
    if (showsValue_ && value == value_.value())
        return;
    showsValue_ = true;
    display(value_.take(value));
}

void PlainTextEdit::display(const QString& text)
{
    {
        const QScopedValueRollback showing(showingValue_, true);
        // Chosen before the text goes in, which lays it out.
        fitLayoutTo(text);
        setPlainText(text);
    }
    updateToolTip();
}

bool PlainTextEdit::event(QEvent* event)
{
    // The selection an edit will replace, taken before any input acts on it.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
        noteSelection();
    return QPlainTextEdit::event(event);
}

bool PlainTextEdit::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Drop || event->type() == QEvent::MouseButtonRelease)
        noteSelection();
    return QPlainTextEdit::viewportEvent(event);
}

void PlainTextEdit::noteSelection()
{
    const QTextCursor cursor = textCursor();
    selectionStart_ = cursor.selectionStart();
    selectionEnd_ = cursor.selectionEnd();
}

bool PlainTextEdit::selectionReachesTheRest() const { return value_.reachesTheRest(selectionStart_, selectionEnd_); }

void PlainTextEdit::textWasChanged()
{
    if (!showsValue_ || showingValue_)
        return;
    const QString& value = value_.edited(toPlainText(), selectionStart_, selectionEnd_);
    selectionStart_ = selectionEnd_ = 0;
    updateToolTip();
    emit valueEdited(value);
}

void PlainTextEdit::step(bool back)
{
    const std::optional<QString> shown = back ? value_.undo() : value_.redo();
    if (!shown)
        return;
    display(*shown);
    moveCursor(QTextCursor::End);
    emit valueEdited(value_.value());
}

void PlainTextEdit::copyToTheEnd(bool cut)
{
    QTextCursor cursor = textCursor();
    // A copy's line breaks are the text's own, as Qt's copy gives them.
    QGuiApplication::clipboard()->setText(cursor.selection().toPlainText() + value_.rest());
    if (cut)
        cursor.removeSelectedText();
}

void PlainTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (showsValue_
        && partly_shown::handleEditKey(
            *event, value_, !isReadOnly(), selectionReachesTheRest(), [this](bool back) { step(back); },
            [this](bool cut) { copyToTheEnd(cut); }))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void PlainTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!showsValue_ || !value_.keepsHistory()) {
        QPlainTextEdit::contextMenuEvent(event);
        return;
    }
    noteSelection();
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    partly_shown::retargetEditActions(
        *menu, *this, value_, !isReadOnly(), selectionReachesTheRest(), [this](bool back) { step(back); },
        [this](bool cut) { copyToTheEnd(cut); });
    menu->popup(event->globalPos());
}

void PlainTextEdit::updateToolTip() { partly_shown::updateToolTip(*this, value_, partToolTip_); }

} // namespace quillery
