/*
 * Exposes a PlainTextEdit to screen readers through Qt's accessible text and editable-text
 * interfaces, using the document's positions as offsets. Reading goes through the view's
 * readableText. Item spans come from boundaries, which textAtOffset, textBeforeOffset and
 * textAfterOffset build on, and item writes the bounds back. Cursor and selection calls set the
 * view's text cursor, with offsets clamped to the document. Edits are turned into value positions
 * and sent through the view's edit rather than written into the document.
 */
#include "ui/components/PlainTextAccessible.h"

#include "ui/components/PlainTextEdit.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace quillery {

PlainTextAccessible::PlainTextAccessible(PlainTextEdit* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

// Only an object whose class name is exactly PlainTextEdit's gets an interface; any other name
// returns nullptr, so Qt can ask its other factories.
QAccessibleInterface* PlainTextAccessible::create(const QString& className, QObject* object)
{
    if (className != QLatin1String(PlainTextEdit::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<PlainTextEdit*>(object);
    return view ? new PlainTextAccessible(view) : nullptr;
}

PlainTextEdit* PlainTextAccessible::view() const { return static_cast<PlainTextEdit*>(widget()); }

QAccessible::State PlainTextAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const bool readOnly = view()->isReadOnly();
    state.editable = !readOnly;
    state.readOnly = readOnly;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString PlainTextAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(type);
}

void* PlainTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Only index 0 exists, matching the single text cursor; any other index, or no selection, reports
// 0 to 0.
void PlainTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex == 0 && cursor.hasSelection()) {
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
}

int PlainTextAccessible::selectionCount() const { return view()->textCursor().hasSelection() ? 1 : 0; }

void PlainTextAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void PlainTextAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

// The anchor goes to startOffset and the position to endOffset, so an end before the start makes a
// backward selection.
void PlainTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    QTextCursor cursor = view()->textCursor();
    cursor.setPosition(std::clamp(startOffset, 0, count));
    cursor.setPosition(std::clamp(endOffset, 0, count), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int PlainTextAccessible::cursorPosition() const { return view()->textCursor().position(); }

void PlainTextAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = view()->textCursor();
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    view()->setTextCursor(cursor);
}

// A negative end means the text's end, and the end is never below the start: with 20 characters,
// (5, -1) reads 5 to 20 and (12, 4) reads nothing.
QString PlainTextAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = std::clamp(endOffset < 0 ? count : endOffset, startOffset, count);
    return view()->readableText(startOffset, endOffset);
}

// Qt's count includes the document's closing paragraph separator, which no offset may address, so
// an empty view gives 0.
int PlainTextAccessible::characterCount() const { return view()->document()->characterCount() - 1; }

std::pair<int, int> PlainTextAccessible::boundaries(int offset, QAccessible::TextBoundaryType type) const
{
    const PlainTextEdit& shown = *view();
    const int count = characterCount();
    // An offset out of range is measured at the nearest end.
    offset = std::clamp(offset, 0, count);
    QTextCursor cursor(shown.document());
    cursor.setPosition(offset);
    switch (type) {
    case QAccessible::CharBoundary:
        // At the document's end NextCharacter does not move, so the span is empty.
        cursor.movePosition(QTextCursor::NextCharacter);
        return {offset, cursor.position()};
    case QAccessible::WordBoundary: {
        const auto [start, end] = shown.wordAt(offset);
        return {int(start), int(end)};
    }
    case QAccessible::SentenceBoundary: {
        // Within the piece and those beside it: a sentence over more than that ends there.
        QTextBlock first = cursor.block();
        QTextBlock last = first;
        if (shown.joinsNext(first.previous()))
            first = first.previous();
        if (shown.joinsNext(last))
            last = last.next();
        const int start = first.position();
        // The finder works on this readable slice, so its positions are relative to start; a break
        // shown as U+2060 does not end a sentence there.
        const QString paragraph = shown.readableText(start, last.position() + last.length() - 1);
        QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, paragraph);
        sentences.setPosition(offset - start);
        // A finder result of -1 means there is no boundary that way: before maps to the slice's
        // start, after to its end.
        const qsizetype from = sentences.isAtBoundary() ? sentences.position() : sentences.toPreviousBoundary();
        const qsizetype to = sentences.toNextBoundary();
        return {start + int(std::max<qsizetype>(0, from)), start + int(to < 0 ? paragraph.size() : to)};
    }
    case QAccessible::LineBoundary: {
        // The row; the rows of a line in pieces make one.
        QTextCursor end = cursor;
        cursor.movePosition(QTextCursor::StartOfLine);
        end.movePosition(QTextCursor::EndOfLine);
        qsizetype from = cursor.position();
        qsizetype to = end.position();
        // StartOfLine and EndOfLine reach only the laid-out row; at a piece's edge the span widens
        // over the joined pieces.
        if (from == cursor.block().position() && shown.isPiece(cursor.block()))
            from = shown.lineStart(from);
        if (to == end.block().position() + end.block().length() - 1 && shown.joinsNext(end.block()))
            to = shown.lineEnd(to);
        return {int(from), int(to)};
    }
    case QAccessible::ParagraphBoundary:
        // The whole line over its pieces, without its line break.
        return {int(shown.lineStart(offset)), int(shown.lineEnd(offset))};
    case QAccessible::NoBoundary:
        break;
    }
    return {0, count};
}

// Negative bounds mean there is no item: the bounds -1, -1 are written back and the text is empty.
QString PlainTextAccessible::item(std::pair<int, int> bounds, int* startOffset, int* endOffset) const
{
    *startOffset = bounds.first;
    *endOffset = bounds.second;
    if (bounds.first < 0)
        return QString();
    return text(bounds.first, bounds.second);
}

QString PlainTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const
{
    return item(boundaries(offset, boundaryType), startOffset, endOffset);
}

QString PlainTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                              int* endOffset) const
{
    const int start = boundaries(offset, boundaryType).first;
    // One character back, over a break of the view.
    int before = start - 1;
    if (before > 0 && view()->isBreak(before))
        --before;
    // At the text's start there is nothing before, and NoBoundary always spans everything, so
    // neither has a previous item.
    if (before < 0 || boundaryType == QAccessible::NoBoundary)
        return item({-1, -1}, startOffset, endOffset);
    return item(boundaries(before, boundaryType), startOffset, endOffset);
}

QString PlainTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                             int* endOffset) const
{
    const int count = characterCount();
    int after = boundaries(offset, boundaryType).second;
    // Line and paragraph ends stand before the line feed, so one more step enters the next line.
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary) {
        // Past the line break.
        ++after;
    } else if (boundaryType == QAccessible::WordBoundary) {
        // To the next word's start.
        const QTextDocument& document = *view()->document();
        const auto blank = [&](int at) {
            const QChar c = document.characterAt(at);
            // The skip stops at a paragraph separator, so the next word found may begin at a
            // line's break.
            return view()->isBreak(at) || (c.isSpace() && c != QChar::ParagraphSeparator);
        };
        while (after < count && blank(after))
            ++after;
    }
    // At or past the end there is no next item.
    if (after >= count || boundaryType == QAccessible::NoBoundary)
        return item({-1, -1}, startOffset, endOffset);
    return item(boundaries(after, boundaryType), startOffset, endOffset);
}

QRect PlainTextAccessible::characterRect(int offset) const
{
    const PlainTextEdit& shown = *view();
    QTextCursor cursor(shown.document());
    cursor.setPosition(std::clamp(offset, 0, characterCount()));
    QRect rect = shown.cursorRect(cursor);
    QTextCursor next = cursor;
    next.movePosition(QTextCursor::NextCharacter);
    // Width is the distance to the next character's cursor when it lies in the same block; at a
    // block's end it falls back to the font's average character width, and is never under one
    // pixel.
    const int right = next.block() == cursor.block() ? shown.cursorRect(next).left()
                                                     : rect.left() + QFontMetrics(shown.font()).averageCharWidth();
    rect.setWidth(std::max(1, right - rect.left()));
    // cursorRect is in viewport coordinates; screen readers expect screen coordinates.
    return QRect(shown.viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int PlainTextAccessible::offsetAtPoint(const QPoint& point) const
{
    const PlainTextEdit& shown = *view();
    // Screen coordinates are mapped into the viewport before the hit test.
    return shown.cursorForPosition(shown.viewport()->mapFromGlobal(point)).position();
}

void PlainTextAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The cursor goes there, which brings the text into sight.
    setSelection(0, startIndex, endIndex);
    view()->ensureCursorVisible();
}

QString PlainTextAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    // One run without attributes of its own.
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

// Deleting replaces with nothing, and inserting replaces an empty range, so both pass the
// read-only check and clamping in replaceText.
void PlainTextAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

void PlainTextAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void PlainTextAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    PlainTextEdit& shown = *view();
    // A read-only view ignores edits rather than reporting failure.
    if (shown.isReadOnly())
        return;
    const int count = characterCount();
    QTextCursor range(shown.document());
    range.setPosition(std::clamp(startOffset, 0, count));
    range.setPosition(std::clamp(endOffset, 0, count), QTextCursor::KeepAnchor);
    // selectedRange turns document positions into value positions; a selection reaching the shown
    // text's end extends to the value's end.
    const auto [from, to] = shown.selectedRange(range);
    // Going through the view's edit keeps the value, its history and the document in step; the
    // edit is recorded as neither typing nor erasing.
    shown.edit(from, to, text, ExactText::EditKind::other);
}

} // namespace quillery
