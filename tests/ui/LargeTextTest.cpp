#include "ui/components/PlainTextEdit.h"
#include "ui/main/LargeTextView.h"
#include "ui/main/SizedTextEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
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

// A line longer than a paragraph shows in pieces, paragraphs of the editor that the text lacks: the
// cursor steps over a break as over nothing, Backspace and Delete beside one erase the character
// beyond it, and Copy gives the text's own characters.
TEST(SizedTextEditor, ALongLineShowsInPiecesThatTheTextLacks)
{
    const qsizetype piece = SizedTextEditor::kLongestParagraph;
    QString line;
    while (line.size() < 2 * piece + 10)
        line += QChar(char16_t(u'a' + line.size() % 26));
    SizedTextEditor editor(false);
    editor.resize(400, 200);
    editor.show();
    PlainTextEdit* edit = editor.editor();
    const auto at = [&](qsizetype position, qsizetype anchor = -1) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(int(anchor < 0 ? position : anchor));
        cursor.setPosition(int(position), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    };
    const struct {
        const char* what;
        std::function<void()> steps;
        QString value;
    } rows[] = {
        {"Right from the end of a piece, then typing",
         [&] {
             at(piece);
             QTest::keyClick(edit, Qt::Key_Right);
             QTest::keyClicks(edit, QStringLiteral("|"));
         },
         QString(line).insert(piece + 1, u'|')},
        {"Left from the start of a piece, then typing",
         [&] {
             at(piece + 1);
             QTest::keyClick(edit, Qt::Key_Left);
             QTest::keyClicks(edit, QStringLiteral("|"));
         },
         QString(line).insert(piece - 1, u'|')},
        {"Backspace at the start of a piece",
         [&] {
             at(piece + 1);
             QTest::keyClick(edit, Qt::Key_Backspace);
         },
         QString(line).remove(piece - 1, 1)},
        {"Delete at the end of a piece",
         [&] {
             at(piece);
             QTest::keyClick(edit, Qt::Key_Delete);
         },
         QString(line).remove(piece, 1)},
        {"a selection across a break typed over",
         [&] {
             at(piece + 3, piece - 2);
             QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
             EXPECT_EQ(QApplication::clipboard()->text(), line.mid(piece - 2, 4));
             QTest::keyClicks(edit, QStringLiteral("|"));
         },
         QString(line).replace(piece - 2, 4, u'|')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        editor.setText(line);
        EXPECT_EQ(edit->document()->blockCount(), 3);
        edit->setFocus();
        row.steps();
        EXPECT_EQ(editor.text(), row.value);
        EXPECT_TRUE(edit->documentShowsValue());
        edit->undoEdit();
        EXPECT_EQ(editor.text(), line);
        EXPECT_TRUE(edit->documentShowsValue());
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
