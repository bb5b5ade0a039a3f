#include "XServerRun.h"

#include "ui/components/PlainTextEdit.h"
#include "ui/main/LargeTextView.h"
#include "ui/main/SizedTextEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace quillery {
namespace {

using Mode = SizedTextEditor::Mode;

// Lines of 80 units (79 letters and the break) up to exactly size units.
QString linesOf(qsizetype size)
{
    QString text;
    text.reserve(size);
    const QString line = QString(79, u'x') + u'\n';
    while (text.size() + line.size() <= size)
        text += line;
    text += QString(size - text.size(), u'y');
    return text;
}

void processUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::yield();
    }
    ASSERT_TRUE(condition());
}

TEST(SizedTextEditor, TakesATextBySize)
{
    QString longLine = linesOf(100 * 1024);
    longLine.insert(800, QString(SizedTextEditor::kLongestChunkedLine + 1, u'z'));
    QString longestAllowed = linesOf(100 * 1024);
    longestAllowed.insert(800, QString(SizedTextEditor::kLongestChunkedLine - 1, u'z') + u'\n');
    const struct {
        const char* name;
        QString text;
        bool allowLargeView;
        Mode mode;
    } cases[] = {
        {"empty", QString(), true, Mode::atOnce},
        {"128 Ki at once", linesOf(SizedTextEditor::kAtOnceLimit), true, Mode::atOnce},
        {"one unit more", linesOf(SizedTextEditor::kAtOnceLimit + 1), true, Mode::chunked},
        {"1 Mi of lines", linesOf(SizedTextEditor::kChunkedLimit), true, Mode::chunked},
        {"a line of 64 Ki", longestAllowed, true, Mode::chunked},
        {"a line over 64 Ki", longLine, true, Mode::largeView},
        {"over 1 Mi", linesOf(SizedTextEditor::kChunkedLimit + 1), true, Mode::largeView},
        {"the input never goes read-only", linesOf(2 * SizedTextEditor::kChunkedLimit), false, Mode::chunked},
        {"nor for a long line", longLine, false, Mode::chunked},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(SizedTextEditor::modeFor(testCase.text, testCase.allowLargeView), testCase.mode) << testCase.name;
}

TEST(SizedTextEditor, ChunksEndAtLineBreaksAndKeepSurrogatePairs)
{
    const qsizetype chunk = SizedTextEditor::kChunkSize;
    QString lines = linesOf(3 * chunk);
    // One long line that a chunk must cut, with an emoji astride the cut.
    QString oneLine = QString(chunk - 1, u'a') + QStringLiteral("\U0001F600") + QString(10, u'b');
    const struct {
        const char* name;
        QString text;
        qsizetype from;
        qsizetype end;
    } cases[] = {
        {"short rest", QStringLiteral("ab\ncd"), 0, 5},
        {"after the last break", lines, 0, (chunk / 80) * 80},
        {"from inside", lines, 80, 80 + (chunk / 80) * 80},
        {"before the pair", oneLine, 0, chunk - 1},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(SizedTextEditor::chunkEnd(testCase.text, testCase.from), testCase.end) << testCase.name;
}

TEST(SizedTextEditor, ChunkedLoadArrivesWholeAndIsReadOnlyMeanwhile)
{
    SizedTextEditor editor(true);
    QSignalSpy edited(&editor, &SizedTextEditor::edited);
    QSignalSpy loaded(&editor, &SizedTextEditor::loaded);
    QString text = linesOf(600 * 1024);
    text.replace(4000, 2, QStringLiteral("\U0001F600"));

    editor.setText(text);
    EXPECT_EQ(editor.mode(), Mode::chunked);
    EXPECT_TRUE(editor.isLoading());
    EXPECT_TRUE(editor.editor()->isReadOnly());
    // One chunk per turn of the event loop: the first is in, the rest comes later.
    EXPECT_LT(editor.editor()->document()->characterCount(), 70 * 1024);

    processUntil([&] { return !loaded.isEmpty(); });
    EXPECT_EQ(editor.editor()->toPlainText(), text);
    EXPECT_FALSE(editor.editor()->isReadOnly());
    EXPECT_EQ(editor.text(), text);
    EXPECT_TRUE(edited.isEmpty());
}

TEST(SizedTextEditor, ANewerTextCancelsALoad)
{
    SizedTextEditor editor(true);
    QSignalSpy loaded(&editor, &SizedTextEditor::loaded);
    editor.setText(linesOf(900 * 1024));
    QApplication::processEvents();
    editor.setText(QStringLiteral("newer"));
    for (int turn = 0; turn < 50; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(editor.editor()->toPlainText(), QStringLiteral("newer"));
    EXPECT_FALSE(editor.isLoading());
    EXPECT_TRUE(loaded.isEmpty());
}

TEST(SizedTextEditor, ReportsOnlyTheUsersEdits)
{
    SizedTextEditor editor(true);
    QSignalSpy edited(&editor, &SizedTextEditor::edited);
    editor.setText(QStringLiteral("abc"));
    editor.setTextFont(QFont(QStringLiteral("DejaVu Sans"), 30));
    EXPECT_TRUE(edited.isEmpty());

    editor.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.editor(), QStringLiteral("d"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), QStringLiteral("abcd"));
    EXPECT_EQ(editor.text(), QStringLiteral("abcd"));

    editor.setReadOnly(true);
    QTest::keyClicks(editor.editor(), QStringLiteral("e"));
    EXPECT_EQ(edited.size(), 1);
}

// A text from the program starts at its first character with nothing to undo, as a loaded text
// must; a long line keeps its shaped glyphs, and they follow every edit of it.
TEST(SizedTextEditor, ALoadedTextCannotBeUndoneAndALongLineShowsItsEdits)
{
    SizedTextEditor editor(true);
    editor.resize(400, 200);
    editor.show();
    editor.setText(QStringLiteral("first"));
    const QString longLine(SizedTextEditor::kCachedLayoutLine + 10, u'a');
    editor.setText(longLine);
    QPlainTextEdit* edit = editor.editor();
    EXPECT_EQ(edit->toPlainText(), longLine);
    EXPECT_EQ(edit->textCursor().position(), 0);
    EXPECT_FALSE(editor.editor()->canUndo());

    const QTextBlock block = edit->document()->firstBlock();
    ASSERT_TRUE(block.layout()->cacheEnabled());
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("bc"));
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("d"));
    QApplication::processEvents();
    EXPECT_EQ(editor.text(), u'd' + longLine + QStringLiteral("bc"));
    // The kept layout is that of the edited line.
    const QTextLayout* layout = block.layout();
    ASSERT_GT(layout->lineCount(), 0);
    qsizetype laidOut = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        laidOut += layout->lineAt(i).textLength();
    EXPECT_EQ(laidOut, longLine.size() + 3);
    EXPECT_GT(layout->lineAt(0).cursorToX(2), layout->lineAt(0).cursorToX(1));

    editor.editor()->undoEdit();
    EXPECT_EQ(editor.text(), longLine + QStringLiteral("bc"));
}

// An edit that makes a line longer than the wrapped ones unwraps the text, as a text given with such
// a line is shown: Qt's own typing and erasing, the editor's own edits and a step of its history.
TEST(SizedTextEditor, AnEditThatMakesALongLineUnwrapsTheText)
{
    const qsizetype longest = SizedTextEditor::kLongestWrappedLine;
    const QString half(longest / 2 + 1, u'h');
    const struct {
        const char* what;
        QString text;
        // The cursor's place before the steps (an editor position).
        int at;
        std::function<void(SizedTextEditor&)> steps;
        bool unwrapped;
    } rows[] = {
        {"typing that makes a line one unit too long", QString(longest, u'x') + QStringLiteral("\nshort"), int(longest),
         [](SizedTextEditor& editor) { QTest::keyClicks(editor.editor(), QStringLiteral("y")); }, true},
        {"typing a unit short of it", QString(longest - 1, u'x') + QStringLiteral("\nshort"), int(longest - 1),
         [](SizedTextEditor& editor) { QTest::keyClicks(editor.editor(), QStringLiteral("y")); }, false},
        {"Backspace that joins two lines", half + u'\n' + half, int(half.size() + 1),
         [](SizedTextEditor& editor) { QTest::keyClick(editor.editor(), Qt::Key_Backspace); }, true},
        {"Delete of a selected line break", half + QStringLiteral("\r\n") + half, int(half.size()),
         [](SizedTextEditor& editor) {
             QTest::keyClick(editor.editor(), Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClick(editor.editor(), Qt::Key_Delete);
         },
         true},
        {"an undo of a short text the program put in its place", half + half, 0,
         [](SizedTextEditor& editor) {
             editor.replaceText(QStringLiteral("short"));
             ASSERT_EQ(editor.editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
             editor.editor()->undoEdit();
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SizedTextEditor editor(false);
        editor.resize(400, 200);
        editor.show();
        editor.setText(row.text);
        PlainTextEdit* edit = editor.editor();
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(row.at);
        edit->setTextCursor(cursor);
        row.steps(editor);
        EXPECT_TRUE(edit->documentShowsValue());
        EXPECT_EQ(edit->lineWrapMode() == QPlainTextEdit::NoWrap, row.unwrapped);
    }
}

// A line too long to wrap is drawn only where it shows, yet looks as Qt's own editor draws it:
// the same pixels at the start, scrolled far along it, and with a selection.
TEST(SizedTextEditor, ALongLineDrawsAsTheEditorDrawsIt)
{
    QString line;
    while (line.size() < SizedTextEditor::kLongestWrappedLine + 2000)
        line += QStringLiteral("Lorem ipsum dolor sit amet, ÄÖÜ 123 -> ");
    const QString text = QStringLiteral("short line\n") + line + QStringLiteral("\nlast");
    SizedTextEditor editor(false);
    editor.resize(420, 160);
    editor.setText(text);
    editor.show();
    QPlainTextEdit* edit = editor.editor();
    QPlainTextEdit reference;
    reference.setFrameShape(edit->frameShape());
    reference.setLineWrapMode(QPlainTextEdit::NoWrap);
    reference.setFont(edit->font());
    // With the paragraphs the editor shows the long line in.
    reference.setPlainText(edit->toPlainText());
    reference.resize(edit->size());
    reference.show();
    QApplication::processEvents();
    ASSERT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);

    // Selections by the viewport's pixels on the long line, so that they show wherever it is scrolled.
    struct View {
        int scroll;
        int selectFromX;
        int selectToX;
    };
    const int longLineY = reference.fontMetrics().height() * 3 / 2;
    for (const View view : {View{0, 0, 0}, View{0, 30, 250}, View{9000, 60, 300}}) {
        reference.horizontalScrollBar()->setValue(view.scroll);
        const int selectionStart = reference.cursorForPosition(QPoint(view.selectFromX, longLineY)).position();
        const int selectionEnd = reference.cursorForPosition(QPoint(view.selectToX, longLineY)).position();
        for (QPlainTextEdit* shown : {edit, &reference}) {
            QTextCursor cursor(shown->document());
            cursor.setPosition(selectionStart);
            cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
            shown->setTextCursor(cursor);
            shown->horizontalScrollBar()->setValue(view.scroll);
            shown->verticalScrollBar()->setValue(0);
        }
        ASSERT_EQ(edit->horizontalScrollBar()->value(), reference.horizontalScrollBar()->value());
        const QImage drawn = edit->viewport()->grab().toImage();
        const QImage expected = reference.viewport()->grab().toImage();
        ASSERT_EQ(drawn.size(), expected.size());
        // Exactly the same glyphs; a selection's edge may round to the next pixel column.
        int differing = 0;
        int inked = 0;
        const QRgb base = expected.pixel(expected.width() - 1, expected.height() - 1);
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int apart = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                differing += view.selectToX > 0 ? apart > 64 : apart > 0;
                inked += b != base;
            }
        }
        EXPECT_GT(inked, 500) << "scrolled " << view.scroll;
        EXPECT_LE(differing, 4 * reference.fontMetrics().height())
            << "scrolled " << view.scroll << ", selected from " << view.selectFromX;
    }
}

// A line longer than a paragraph shows in pieces, paragraphs of the editor that the text lacks.
// Every path from the view's positions to the text's goes over a break as over nothing: the cursor
// steps over it, Backspace and Delete beside one erase the character beyond it, Copy gives the
// text's own characters, steps and deletions by words and a double-click's word run over it, a
// triple-click takes the whole line, a line break typed beside it leaves no row the text lacks, an
// input method's replacement counts without it, and a screen reader is given the line whole. A
// selection made over a break by words or lines is offered whole as the primary selection, as Qt
// offers its own (on an X server of its own: the offscreen platform has none).
TEST(SizedTextEditor, ALongLineShowsInPiecesThatTheTextLacks)
{
    QClipboard* clipboard = QApplication::clipboard();
#ifndef __SANITIZE_THREAD__
    // (ThreadSanitizer takes QProcess's start of the server for a fork among threads: the rows run
    // here without the primary selection.)
    if (!clipboard->supportsSelection()) {
        EXPECT_TRUE(test::passesOnAnXServer(QStringLiteral("SizedTextEditor.ALongLineShowsInPiecesThatTheTextLacks")));
        return;
    }
#endif
    // Each row starts with another text there.
    const auto offeredAsPrimary = [&](const QString& selected) {
        if (clipboard->supportsSelection()) {
            EXPECT_TRUE(clipboard->text(QClipboard::Selection) == selected);
        }
    };
    const qsizetype piece = SizedTextEditor::kLongestParagraph;
    QString line;
    while (line.size() < 2 * piece + 10)
        line += QChar(char16_t(u'a' + line.size() % 26));
    // One word runs over the first break: text positions piece - 4 up to piece + 5.
    line[piece - 5] = u' ';
    line[piece + 5] = u' ';
    const QString word = line.mid(piece - 4, 9);
    SizedTextEditor editor(false);
    editor.resize(400, 200);
    editor.show();
    PlainTextEdit* edit = editor.editor();
    // Document positions: the first break stands at `piece`, so text position p > piece is p + 1.
    const auto at = [&](qsizetype position, qsizetype anchor = -1) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(int(anchor < 0 ? position : anchor));
        cursor.setPosition(int(position), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    };
    const auto pointAt = [&](qsizetype position) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(int(position));
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
        const QRect caret = edit->cursorRect(cursor);
        return QPoint(caret.left() + 1, caret.center().y());
    };
    const auto typeBar = [&] { QTest::keyClicks(edit, QStringLiteral("|")); };
    const QString separator = QString(QChar(0x2060));
    const struct {
        const char* what;
        std::function<void()> steps;
        QString value;
        // The document's paragraphs: the pieces, a break gone with a selection over it, the lines.
        int paragraphs;
    } rows[] = {
        {"Right from the end of a piece, then typing",
         [&] {
             at(piece);
             QTest::keyClick(edit, Qt::Key_Right);
             typeBar();
         },
         QString(line).insert(piece + 1, u'|'), 3},
        {"Left from the start of a piece, then typing",
         [&] {
             at(piece + 1);
             QTest::keyClick(edit, Qt::Key_Left);
             typeBar();
         },
         QString(line).insert(piece - 1, u'|'), 3},
        {"Backspace at the start of a piece",
         [&] {
             at(piece + 1);
             QTest::keyClick(edit, Qt::Key_Backspace);
         },
         QString(line).remove(piece - 1, 1), 3},
        {"Delete at the end of a piece",
         [&] {
             at(piece);
             QTest::keyClick(edit, Qt::Key_Delete);
         },
         QString(line).remove(piece, 1), 3},
        {"a selection across a break typed over",
         [&] {
             at(piece + 3, piece - 2);
             QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
             EXPECT_EQ(QApplication::clipboard()->text(), line.mid(piece - 2, 4));
             typeBar();
         },
         QString(line).replace(piece - 2, 4, u'|'), 2},
        {"Ctrl+Right from inside the word, then typing: after it and its blank",
         [&] {
             at(piece - 2);
             QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier);
             typeBar();
         },
         QString(line).insert(piece + 6, u'|'), 3},
        {"Ctrl+Shift+Left from after the break selects back to the word's start",
         [&] {
             at(piece + 3);
             QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
             offeredAsPrimary(line.mid(piece - 4, 6));
             typeBar();
         },
         QString(line).replace(piece - 4, 6, u'|'), 2},
        {"Ctrl+Shift+Right from before the break selects on past the word and its blank",
         [&] {
             at(piece - 2);
             QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
             offeredAsPrimary(line.mid(piece - 2, 8));
             typeBar();
         },
         QString(line).replace(piece - 2, 8, u'|'), 2},
        {"Ctrl+Backspace at the start of a piece",
         [&] {
             at(piece + 1);
             QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
         },
         QString(line).remove(piece - 4, 4), 3},
        {"Ctrl+Delete at the end of a piece",
         [&] {
             at(piece);
             QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
         },
         QString(line).remove(piece, 6), 3},
        {"Enter at the end of a piece",
         [&] {
             at(piece);
             QTest::keyClick(edit, Qt::Key_Return);
             typeBar();
         },
         QString(line).insert(piece, QStringLiteral("\n|")), 3},
        {"Enter at the start of a piece",
         [&] {
             at(piece + 1);
             QTest::keyClick(edit, Qt::Key_Return);
             typeBar();
         },
         QString(line).insert(piece, QStringLiteral("\n|")), 3},
        {"an input method's commit over the character before a piece's start",
         [&] {
             at(piece + 1);
             // It is told the line around the cursor without the breaks, and counts in it.
             EXPECT_TRUE(edit->inputMethodQuery(Qt::ImSurroundingText).toString() == line);
             EXPECT_EQ(edit->inputMethodQuery(Qt::ImCursorPosition).toInt(), piece);
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("X"), -1, 1);
             QApplication::sendEvent(edit, &commit);
             typeBar();
         },
         QString(line).replace(piece - 1, 1, QStringLiteral("X|")), 3},
        {"a double-click on the word over the break, then Copy and typing",
         [&] {
             QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, pointAt(piece + 3));
             offeredAsPrimary(word);
             QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
             EXPECT_EQ(QApplication::clipboard()->text(), word);
             typeBar();
         },
         QString(line).replace(piece - 4, 9, u'|'), 2},
        {"a double-click on the word over the break, then a drag up into the word before",
         [&] {
             const QPoint clicked = pointAt(piece + 3);
             const QPoint above = clicked - QPoint(0, edit->fontMetrics().height());
             const auto send = [&](QEvent::Type type, QPoint point, Qt::MouseButtons held) {
                 QMouseEvent event(type, point, edit->viewport()->mapToGlobal(point), Qt::LeftButton, held, {});
                 QApplication::sendEvent(edit->viewport(), &event);
             };
             send(QEvent::MouseButtonPress, clicked, Qt::LeftButton);
             send(QEvent::MouseButtonRelease, clicked, Qt::NoButton);
             send(QEvent::MouseButtonPress, clicked, Qt::LeftButton);
             send(QEvent::MouseButtonDblClick, clicked, Qt::LeftButton);
             send(QEvent::MouseMove, above, Qt::LeftButton);
             send(QEvent::MouseButtonRelease, above, Qt::NoButton);
             offeredAsPrimary(line.left(piece + 5));
             QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
             EXPECT_TRUE(QApplication::clipboard()->text() == line.left(piece + 5));
         },
         line, 3},
        {"a triple-click takes the line",
         [&] {
             const QPoint point = pointAt(piece + 3);
             QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, point);
             QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
             offeredAsPrimary(line);
             QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
             EXPECT_EQ(QApplication::clipboard()->text(), line);
         },
         line, 3},
        {"steps by words and the words under the cursor as in the line unbroken",
         [&] {
             // Letters, digits, blanks, separators and not, over the first break.
             QString varied;
             while (varied.size() < 2 * piece + 10)
                 varied += QStringLiteral("ab, c_d  e!?f\u00a0g\u2014h\u00abi\u00bbj 12.5 k\u3000l--(m) ");
             editor.setText(varied);
             ASSERT_EQ(edit->document()->blockCount(), 3);
             QPlainTextEdit whole;
             whole.setLineWrapMode(QPlainTextEdit::NoWrap);
             whole.setPlainText(varied);
             QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(edit)->textInterface();
             const auto toDocument = [&](qsizetype position) { return position > piece ? position + 1 : position; };
             const auto fromDocument = [&](qsizetype position) { return position > piece ? position - 1 : position; };
             const auto stepped = [&](QPlainTextEdit* view, qsizetype from, Qt::Key key) {
                 QTextCursor cursor = view->textCursor();
                 cursor.setPosition(int(from));
                 view->setTextCursor(cursor);
                 QTest::keyClick(view, key, Qt::ControlModifier);
                 return qsizetype(view->textCursor().position());
             };
             for (qsizetype from = piece - 14; from <= piece + 14; ++from) {
                 for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left})
                     EXPECT_EQ(fromDocument(stepped(edit, toDocument(from), key)), stepped(&whole, from, key))
                         << "from " << from << (key == Qt::Key_Right ? " right" : " left");
                 QTextCursor underCursor(whole.document());
                 underCursor.setPosition(int(from));
                 underCursor.select(QTextCursor::WordUnderCursor);
                 int start = -1;
                 int end = -1;
                 reader->textAtOffset(int(toDocument(from)), QAccessible::WordBoundary, &start, &end);
                 EXPECT_EQ(fromDocument(start), underCursor.selectionStart()) << "word at " << from;
                 EXPECT_EQ(fromDocument(end), underCursor.selectionEnd()) << "word at " << from;
             }
             editor.setText(line);
         },
         line, 3},
        {"a screen reader's line, word and text",
         [&] {
             QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(edit);
             ASSERT_NE(reader, nullptr);
             QAccessibleTextInterface* text = reader->textInterface();
             ASSERT_NE(text, nullptr);
             int start = -1;
             int end = -1;
             // Both breaks, the second after 2 * piece units.
             EXPECT_TRUE(text->textAtOffset(int(piece) + 3, QAccessible::LineBoundary, &start, &end)
                         == QString(line).insert(2 * piece, separator).insert(piece, separator));
             EXPECT_EQ(start, 0);
             EXPECT_EQ(end, line.size() + 2);
             EXPECT_EQ(text->textAtOffset(int(piece) + 3, QAccessible::WordBoundary, &start, &end),
                       QString(word).insert(4, separator));
             EXPECT_EQ(text->characterCount(), edit->document()->characterCount() - 1);
             EXPECT_EQ(text->text(int(piece) - 1, int(piece) + 2), line.mid(piece - 1, 1) + separator + line[piece]);
         },
         line, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (clipboard->supportsSelection())
            clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
        editor.setText(line);
        EXPECT_EQ(edit->document()->blockCount(), 3);
        edit->setFocus();
        row.steps();
        EXPECT_TRUE(editor.text() == row.value);
        EXPECT_TRUE(edit->documentShowsValue());
        // No row the text lacks.
        EXPECT_EQ(edit->document()->blockCount(), row.paragraphs);
        while (edit->canUndo())
            edit->undoEdit();
        EXPECT_TRUE(editor.text() == line);
        EXPECT_TRUE(edit->documentShowsValue());
    }
}

// While a text loads, what the user types, commits with an input method or pastes is applied to the
// text at once where the load leaves the cursor, in order; a key that needs the view waits with all
// that follows it for the load's end. The load is of a text given whole (cursor at its start), of an
// undo's text shown anew (cursor where the undo leaves it) or of a large insertion (cursor after it).
TEST(SizedTextEditor, InputDuringALoadLandsWhereTheLoadLeavesTheCursor)
{
    const QString text = linesOf(600 * 1024);
    const qsizetype middle = 300 * 1024;
    // As the input is made, where Tab is a character.
    SizedTextEditor editor(false, nullptr, PlainTextEdit::TabKey::typesTab);
    editor.resize(400, 200);
    editor.show();
    PlainTextEdit* edit = editor.editor();
    QSignalSpy edited(&editor, &SizedTextEditor::edited);
    const auto imeCommit = [&](const QString& committed, int from = 0, int length = 0) {
        QInputMethodEvent commit;
        commit.setCommitString(committed, from, length);
        QApplication::sendEvent(edit, &commit);
    };
    // Loads that leave the cursor at the text position they return.
    const struct {
        const char* what;
        std::function<qsizetype()> load;
    } loads[] = {
        {"a text given whole",
         [&] {
             editor.setText(text);
             return qsizetype(0);
         }},
        {"an undo's text shown anew",
         [&] {
             editor.setText(text);
             processUntil([&] { return !editor.isLoading(); });
             QApplication::clipboard()->setText(QString(200 * 1024, u'p'));
             QTextCursor cursor = edit->textCursor();
             cursor.setPosition(int(middle));
             edit->setTextCursor(cursor);
             QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
             processUntil([&] { return !editor.isLoading(); });
             edit->undoEdit();
             return middle;
         }},
        {"a large paste",
         [&] {
             editor.setText(QStringLiteral("before|after"));
             QApplication::clipboard()->setText(text);
             QTextCursor cursor = edit->textCursor();
             cursor.setPosition(7);
             edit->setTextCursor(cursor);
             QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
             return qsizetype(7) + text.size();
         }},
    };
    const struct {
        const char* what;
        std::function<void()> input;
        // What it does to the text at the load's cursor c: the text before c, typed, and the text
        // after c from `skip` units on.
        QString typed;
        qsizetype erasedBefore;
        qsizetype erasedAfter;
    } inputs[] = {
        {"keys, Enter and a tab", [&] { QTest::keyClicks(edit, QStringLiteral("ab\tc")); QTest::keyClick(edit, Qt::Key_Return); },
         QStringLiteral("ab\tc\n"), 0, 0},
        {"an input method's commit replacing what it typed",
         [&] {
             QTest::keyClicks(edit, QStringLiteral("xy"));
             imeCommit(QStringLiteral("\u00e9"), -1, 1);
         },
         QStringLiteral("x\u00e9"), 0, 0},
        {"Backspace and Delete", [&] {
             QTest::keyClick(edit, Qt::Key_Backspace);
             QTest::keyClick(edit, Qt::Key_Delete);
         },
         QString(), 1, 1},
        {"a paste", [&] {
             QApplication::clipboard()->setText(QStringLiteral("\r\npasted"));
             QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
         },
         QStringLiteral("\r\npasted"), 0, 0},
        {"a key that needs the view, and typing after it", [&] {
             QTest::keyClick(edit, Qt::Key_Left);
             QTest::keyClicks(edit, QStringLiteral("z"));
         },
         QString(), 0, 0},
    };
    for (const auto& load : loads) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(load.what) + ", " + input.what);
            const qsizetype cursor = load.load();
            const QString before = editor.text();
            ASSERT_TRUE(editor.isLoading());
            ASSERT_TRUE(edit->isReadOnly());
            edit->setFocus();
            edited.clear();
            input.input();
            processUntil([&] { return !editor.isLoading(); });
            QString expected = before;
            if (input.typed.isEmpty() && input.erasedBefore == 0) {
                // Left, then "z": one character before the load's cursor.
                expected.insert(std::max<qsizetype>(0, cursor - 1), u'z');
            } else {
                const qsizetype from = std::max<qsizetype>(0, cursor - input.erasedBefore);
                expected.replace(from, std::min(cursor + input.erasedAfter, before.size()) - from, input.typed);
            }
            EXPECT_TRUE(editor.text() == expected);
            EXPECT_TRUE(edit->documentShowsValue());
            EXPECT_FALSE(edit->isReadOnly());
            ASSERT_FALSE(edited.isEmpty());
            EXPECT_TRUE(edited.last().at(0).toString() == expected);
        }
    }
}

TEST(SizedTextEditor, LargeTextGoesReadOnlyIntoTheLargeView)
{
    SizedTextEditor editor(true);
    const QString text = linesOf(3 * SizedTextEditor::kChunkedLimit);
    editor.setText(text);
    EXPECT_EQ(editor.mode(), Mode::largeView);
    EXPECT_TRUE(editor.editor()->toPlainText().isEmpty());
    // Shared, not copied.
    EXPECT_EQ(editor.largeView()->text().constData(), text.constData());
    EXPECT_EQ(editor.text().constData(), text.constData());
}

TEST(LargeTextView, IndexesLinesOnAWorkerAndDropsAnOlderIndex)
{
    LargeTextView view;
    view.resize(400, 300);
    QSignalSpy indexed(&view, &LargeTextView::indexed);
    view.setText(linesOf(10 * 80));
    view.setText(QStringLiteral("first\r\nsecond\n\nlast"));
    EXPECT_FALSE(view.isIndexed());
    processUntil([&] { return view.isIndexed(); });
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(indexed.size(), 1);
    ASSERT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.line(0), u"first");
    EXPECT_EQ(view.line(1), u"second");
    EXPECT_EQ(view.line(2), u"");
    EXPECT_EQ(view.line(3), u"last");
    EXPECT_EQ(view.line(4), u"");
}

TEST(LargeTextView, ScrollsOverEveryLine)
{
    LargeTextView view;
    view.resize(400, 300);
    view.show();
    view.setText(linesOf(100000 * 80));
    processUntil([&] { return view.isIndexed(); });
    EXPECT_EQ(view.lineCount(), 100001);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_GT(view.firstVisibleLine(), 99900);
    // The lines in sight are painted: dark text on the light page near the top left.
    const QImage shot = view.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x)
            inked += shot.pixelColor(x, y).lightness() < 128;
    }
    EXPECT_GT(inked, 0);
}

} // namespace
} // namespace quillery
