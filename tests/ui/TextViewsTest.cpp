#include "PanelTestSupport.h"
#include "XServerRun.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/encoding/TextActionEncryption.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/words/TextActionReplaceString.h"
#include "app/Preferences.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/PlainTextEdit.h"
#include "ui/components/SecretField.h"
#include "ui/components/TextField.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/DemoDragRelocateView.h"
#include "ui/editor/DescriptionEditor.h"
#include "ui/main/BaseView.h"
#include "ui/panels/IntegerField.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/characters/CustomWordsListSheetView.h"
#include "ui/sheets/SettingsView.h"
#include "ui/sheets/WorkflowOptionsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillery {
namespace {

// Every character the window keeps as it came: each kind of line break, the spaces and separators
// Qt's plain text changes (U+00A0, U+2028, U+2029), invisible characters, the controls tab, VT and
// FF, a surrogate pair and a combining sequence.
const QString kExact = QStringLiteral("crlf\r\nlone cr\rlf\nnbsp\u00A0ls\u2028ps\u2029bom\uFEFFshy\u00AD"
                                      "zw\u200B\u200C\u200D|\tvt\vff\f\U0001F600e\u0301\uFDD0end");

qreal fourSpaces(const QFont& font) { return QFontMetricsF(font).horizontalAdvance(QStringLiteral("    ")); }

void key(QWidget* view, Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(view, pressed, modifiers);
}

// What an input method sends: the text it composes, then what it commits.
void compose(QWidget* view, const QString& composing, const QString& committed)
{
    QInputMethodEvent preedit(composing, {});
    QApplication::sendEvent(view, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(view, &commit);
}

// Data as another program offers it: the UTF-8 bytes of text, with and without their charset.
QMimeData* offeredBytes(const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
    data->setData(QStringLiteral("text/plain"), bytes);
    return data;
}

// A drop of data on the view at a document position near the start, as a drag ends.
void drop(QPlainTextEdit* view, int position, const QMimeData* data, Qt::DropAction action)
{
    view->verticalScrollBar()->setValue(0);
    QTextCursor at(view->document());
    at.setPosition(position);
    const QPoint point = view->cursorRect(at).center();
    QDragEnterEvent enter(point, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent dropped(point, action, data, Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(action);
    QApplication::sendEvent(view->viewport(), &dropped);
}

class TextViews : public test::PanelTest {
protected:
    // Every screen and sheet of the window that holds views of a user's text, with a workflow
    // whose actions have text options, and the views: the plain-text ones and the panels' and
    // sheet's one-line fields.
    void openEveryScreen()
    {
        workflow = test::sequenceOf(QStringLiteral("Views"),
                                    {makeAction(TextActionType::incertText), makeAction(TextActionType::chatGPT),
                                     makeAction(TextActionType::replaceString), makeAction(TextActionType::encryption)});
        workflow->setAllowToEdit(true);
        workflow->setIsDescriptionAlwaysVisible(true);
        manager.library().setWorkflowsSeqArray({workflow});
        activate(workflow);

        screens.push_back(std::make_unique<BaseView>(manager.screenContext()));
        auto editor = std::make_unique<ActionSeqDetailView>(manager.screenContext(), workflow);
        editor->resize(420, 900);
        editor->show();
        while (!editor->findChild<DemoDragRelocateView*>()->hasAllRows())
            QApplication::processEvents();
        screens.push_back(std::move(editor));
        screens.push_back(std::make_unique<WorkflowOptionsView>(manager.screenContext(), workflow,
                                                                WorkflowOptionsView::kInitialColor,
                                                                WorkflowOptionsView::kPlaceholder));
        screens.push_back(std::make_unique<CustomWordsListSheetView>(manager.screenContext()));
        screens.push_back(std::make_unique<SettingsView>(manager.screenContext(), nullptr));

        for (const auto& screen : screens) {
            const QList<QPlainTextEdit*> found = screen->findChildren<QPlainTextEdit*>();
            views.insert(views.end(), found.begin(), found.end());
            for (const OptionsPanel* panel : screen->findChildren<OptionsPanel*>()) {
                const QList<QLineEdit*> panelFields = panel->findChildren<QLineEdit*>();
                fields.insert(fields.end(), panelFields.begin(), panelFields.end());
            }
            if (qobject_cast<WorkflowOptionsView*>(screen.get())) {
                const QList<QLineEdit*> sheetFields = screen->findChildren<QLineEdit*>();
                fields.insert(fields.end(), sheetFields.begin(), sheetFields.end());
            }
        }
    }

    std::vector<std::unique_ptr<QWidget>> screens;
    std::vector<QPlainTextEdit*> views;
    std::vector<QLineEdit*> fields;
};

// Every view of a user's text that the window's screens and sheets hold lays a text out by the one
// rule: a run too long to wrap by words breaks anywhere (or the view does not wrap), and a tab stops
// at four spaces of the view's font, following a change of the text size. A view that bypasses the
// rule fails here.
TEST_F(TextViews, EveryPlainTextViewLaysTextOutByOneRule)
{
    openEveryScreen();
    // Input, result, Markdown result, description, Insert Text, Prompt, sheet description, word
    // list, text-size preview.
    ASSERT_GE(views.size(), 9u);
    // Find, Replace, Password; the sheet's name and filter.
    ASSERT_GE(fields.size(), 5u);

    const QString longRun = QStringLiteral("a ") + QString(PlainTextEdit::kLongestRunWrappedByWords + 1, u'x');
    const QString words = QStringLiteral("one two\tthree");
    const auto checkAll = [&](const char* when) {
        for (QPlainTextEdit* view : views) {
            SCOPED_TRACE(testing::Message() << when << ": " << view->metaObject()->className() << " "
                                            << view->objectName().toStdString() << " under "
                                            << view->parentWidget()->metaObject()->className());
            EXPECT_NE(dynamic_cast<PlainTextEdit*>(view), nullptr);
            const QSignalBlocker quiet(view);
            view->setPlainText(longRun);
            EXPECT_TRUE(view->wordWrapMode() == QTextOption::WrapAnywhere
                        || view->lineWrapMode() == QPlainTextEdit::NoWrap);
            view->setPlainText(words);
            if (view->lineWrapMode() != QPlainTextEdit::NoWrap) {
                EXPECT_EQ(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
            }
            EXPECT_DOUBLE_EQ(view->tabStopDistance(), fourSpaces(view->font()));
        }
    };
    checkAll("at first");
    QPlainTextEdit* input = views.front();
    const QFont before = input->font();
    manager.preferences().setFontSize(manager.preferences().fontSize() + 13);
    ASSERT_NE(input->font(), before) << "the input follows the text size";
    checkAll("after a change of the text size");

    for (QLineEdit* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_TRUE(qobject_cast<TextField*>(field) || qobject_cast<IntegerField*>(field));
    }
}

// Every view of a user's text keeps it exactly on every path in and out: a paste, typing (Enter and
// Shift+Enter a line feed), a drop from outside, Copy, Cut, Undo and Redo; and what it announces,
// which the screens keep, is that text.
TEST_F(TextViews, EveryPlainTextViewKeepsTheTextExactly)
{
    openEveryScreen();
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QPlainTextEdit* shown : views) {
        auto* view = dynamic_cast<PlainTextEdit*>(shown);
        ASSERT_NE(view, nullptr);
        SCOPED_TRACE(testing::Message() << view->metaObject()->className() << " " << view->objectName().toStdString()
                                        << " under " << view->parentWidget()->metaObject()->className());
        view->window()->show();
        view->setFocus();
        QSignalSpy edited(view, &PlainTextEdit::valueEdited);
        if (view->isReadOnly()) {
            // The sample of the text size in the settings, to read only: it takes no text.
            EXPECT_EQ(view->objectName(), QStringLiteral("fontSizePreview"));
            const QString sample = view->value();
            clipboard->setText(kExact);
            key(view, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClicks(view, QStringLiteral("x"));
            QMimeData dropped;
            dropped.setText(QStringLiteral("y"));
            drop(view, 0, &dropped, Qt::CopyAction);
            EXPECT_EQ(view->value(), sample);
            EXPECT_TRUE(edited.isEmpty());
            continue;
        }

        clipboard->setText(kExact);
        key(view, Qt::Key_A, Qt::ControlModifier);
        key(view, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(view->value(), kExact);
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_EQ(edited.last().at(0).toString(), kExact);

        view->moveCursor(QTextCursor::End);
        QTest::keyClicks(view, QStringLiteral("x"));
        key(view, Qt::Key_Return);
        key(view, Qt::Key_Return, Qt::ShiftModifier);
        const QString typed = kExact + QStringLiteral("x\n\n");
        EXPECT_EQ(view->value(), typed);

        key(view, Qt::Key_A, Qt::ControlModifier);
        key(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), typed);
        key(view, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), typed);
        EXPECT_EQ(view->value(), QString());
        for (const QString& back : {typed, kExact + QStringLiteral("x\n"), kExact + QStringLiteral("x"), kExact}) {
            key(view, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(view->value(), back);
        }
        key(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(view->value(), kExact + QStringLiteral("x"));
        EXPECT_EQ(edited.last().at(0).toString(), view->value());

        QMimeData dropped;
        dropped.setText(QStringLiteral("\r\n\u00A0"));
        drop(view, 0, &dropped, Qt::CopyAction);
        EXPECT_EQ(view->value(), QStringLiteral("\r\n\u00A0") + kExact + QStringLiteral("x"));
        EXPECT_EQ(edited.last().at(0).toString(), view->value());
    }
    // What the screens keep of it.
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("\r\n\u00A0") + kExact + QStringLiteral("x"));
    EXPECT_EQ(workflow->description(), QStringLiteral("\r\n\u00A0") + kExact + QStringLiteral("x"));
}

// Another program's text pasted or dropped into any view or field of a user's text arrives byte for
// byte: a U+FEFF at its start and at a line's start stays; bytes that are not UTF-8 are refused.
TEST_F(TextViews, AnotherProgramsTextArrivesWithItsLeadingByteOrderMark)
{
    openEveryScreen();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = QStringLiteral("\uFEFFfirst\r\n\uFEFFsecond\u00A0");
    const QString oneLine = QStringLiteral("\uFEFFkey\u00A0\uFEFF");
    for (QPlainTextEdit* shown : views) {
        auto* view = dynamic_cast<PlainTextEdit*>(shown);
        ASSERT_NE(view, nullptr);
        SCOPED_TRACE(testing::Message() << view->metaObject()->className() << " under "
                                        << view->parentWidget()->metaObject()->className());
        if (view->isReadOnly())
            continue; // the settings' sample takes no text
        view->window()->show();
        view->setFocus();
        clipboard->setMimeData(offeredBytes(text.toUtf8()));
        key(view, Qt::Key_A, Qt::ControlModifier);
        key(view, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(view->value(), text);
        const std::unique_ptr<QMimeData> dropped(offeredBytes(QByteArrayLiteral("\xEF\xBB\xBF")));
        drop(view, 0, dropped.get(), Qt::CopyAction);
        EXPECT_EQ(view->value(), u'\uFEFF' + text);
        clipboard->setMimeData(offeredBytes(QByteArrayLiteral("not \xC3 UTF-8")));
        key(view, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(view->value(), u'\uFEFF' + text);
    }
    for (QLineEdit* shown : fields) {
        auto* field = qobject_cast<TextField*>(shown);
        if (!field)
            continue;
        SCOPED_TRACE(field->objectName().toStdString());
        field->window()->show();
        field->setFocus();
        clipboard->setMimeData(offeredBytes(oneLine.toUtf8()));
        key(field, Qt::Key_A, Qt::ControlModifier);
        key(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->value(), oneLine);
        const std::unique_ptr<QMimeData> dropped(offeredBytes(QByteArrayLiteral("\xEF\xBB\xBF")));
        const QPoint start(field->contentsRect().left() + 2, field->height() / 2);
        QDragEnterEvent enter(start, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent ended(start, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &ended);
        EXPECT_EQ(field->value(), u'\uFEFF' + oneLine);
    }
}

constexpr qsizetype kShown = TextField::kLongestShownValue;

// A value of three times what a view shows, with marks at its ends and at the cut.
QString longValue(qsizetype shown = kShown)
{
    QString value(3 * shown, u'v');
    value[0] = u'<';
    value[shown - 1] = u'|';
    value[value.size() - 1] = u'>';
    return value;
}

// A long value is shown by a bounded start; each edit of the start is an edit of the whole value.
TEST(LongValueField, ShowsTheStartAndEditsTheWholeValue)
{
    const QString value = longValue();
    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [pressed, modifiers](TextField& field) { QTest::keyClick(&field, pressed, modifiers); };
    };
    const auto type = [](const char* text) {
        return [text](TextField& field) { QTest::keyClicks(&field, QString::fromLatin1(text)); };
    };
    struct Case {
        const char* what;
        std::vector<std::function<void(TextField&)>> steps;
        QString expected;
    };
    const Case cases[] = {
        {"typed at the start", {key(Qt::Key_Home), type("ab")}, QStringLiteral("ab") + value},
        {"erased at the cut", {key(Qt::Key_End), key(Qt::Key_Backspace)},
         QString(value).remove(kShown - 1, 1)},
        {"all selected and typed over", {key(Qt::Key_A, Qt::ControlModifier), type("z")}, QStringLiteral("z")},
        {"selected to the end and deleted",
         {key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_End, Qt::ShiftModifier), key(Qt::Key_Delete)},
         QStringLiteral("<")},
        {"all deleted, then undone", {key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Delete), key(Qt::Key_Z, Qt::ControlModifier)},
         value},
        {"undone and redone",
         {key(Qt::Key_Home), type("a"), key(Qt::Key_Z, Qt::ControlModifier), key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)},
         QStringLiteral("a") + value},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextField field;
        QSignalSpy edited(&field, &TextField::valueEdited);
        field.setValue(value);
        EXPECT_TRUE(edited.isEmpty()) << "a value given is no edit";
        EXPECT_EQ(field.text(), value.first(kShown));
        EXPECT_EQ(field.value(), value);
        EXPECT_EQ(field.cursorPosition(), 0);
        for (const auto& step : c.steps)
            step(field);
        EXPECT_EQ(field.value().size(), c.expected.size());
        EXPECT_EQ(field.value(), c.expected);
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_EQ(edited.last().at(0).toString(), c.expected);
        EXPECT_LE(field.text().size(), kShown + 2);
    }

    // Copy of all the value gives all of it; a short value is the field's text alone.
    TextField field;
    field.setValue(value);
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
    field.setValue(QStringLiteral("short"));
    EXPECT_EQ(field.text(), QStringLiteral("short"));
    EXPECT_FALSE(field.showsPart());
}

// The panel of an option holding a value too long to show whole: an edit elsewhere in the panel
// writes the value back unchanged, an edit of its field applies to the whole.
TEST_F(TextViews, APanelKeepsALongOptionWholeAndEditsIt)
{
    const QString value = longValue();
    const auto action = addAction<TextActionReplaceString>();
    action->updateOptions([&](TextActionReplaceStringOptions& options) { options.replaceString = value; });
    QWidget* panel = show(*action);
    auto* find = test::child<TextField>(panel, "ReplaceString");
    EXPECT_EQ(find->text().size(), kShown);

    QTest::keyClicks(test::child<QLineEdit>(panel, "WithString"), QStringLiteral("w"));
    test::child<QCheckBox>(panel, "CaseSensitive")->click();
    EXPECT_EQ(action->options().replaceString, value);
    EXPECT_EQ(action->options().withString, QStringLiteral("w"));
    EXPECT_EQ(saves, 2);

    find->setFocus();
    QTest::keyClick(find, Qt::Key_Home);
    QTest::keyClicks(find, QStringLiteral("f"));
    EXPECT_EQ(action->options().replaceString, QStringLiteral("f") + value);
    EXPECT_EQ(find->text().size(), kShown + 1);
}

// The multi-line editors of a value do the same: the description box of a workflow whose
// description is one line of a million units shows its start in three lines, and edits the whole.
TEST_F(TextViews, ALongDescriptionShowsItsStartAndEditsTheWhole)
{
    const QString description = longValue(PlainTextEdit::kLongestShownValue) + QString(1'000'000, u'w');
    workflow = test::sequenceOf(QStringLiteral("Described"), {});
    workflow->setAllowToEdit(true);
    workflow->setDescription(description);
    manager.library().setWorkflowsSeqArray({workflow});
    DescriptionEditor box(manager.screenContext().editing, workflow);
    box.resize(400, 100);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.toPlainText(), description.first(PlainTextEdit::kLongestShownValue));
    const int lineSpacing = box.fontMetrics().lineSpacing();
    EXPECT_GE(box.height(), 3 * lineSpacing);
    EXPECT_LT(box.height(), 4 * lineSpacing);

    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("A"));
    EXPECT_EQ(workflow->description(), QStringLiteral("A") + description);
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("s"));
    EXPECT_EQ(workflow->description(), QStringLiteral("s"));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(workflow->description(), QStringLiteral("A") + description);
    // Selected to the end of what shows, copied: all that follows too.
    QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A") + description);
}

// Long values shown by their start, through the edits that once went wrong with them (one row per
// fault): each edit is read from the change it made, in the value's own positions; the start is
// never cut inside a CR LF; the history holds what changed, typing merged; a masked secret keeps
// none. Each row gives the value saved after its steps, and what was copied.
TEST_F(TextViews, LongValuesKeepWhatEachEditLeft)
{
    constexpr qsizetype kStart = PlainTextEdit::kLongestShownValue;
    const auto lines = [](const QString& line, qsizetype size) {
        QString text;
        while (text.size() + line.size() <= size)
            text += line;
        return text + QString(size - text.size(), u'z');
    };
    const QString plain = lines(QStringLiteral("abcdefghi\n"), 70'004);
    const QString crlf = lines(QStringLiteral("12345678\r\n"), 74'400);
    const QString astride = QString(kStart - 1, u'a') + QStringLiteral("\r\n") + lines(QStringLiteral("tail\r\n"), 4'000);
    workflow = test::sequenceOf(QStringLiteral("Described"), {});
    workflow->setAllowToEdit(true);
    manager.library().setWorkflowsSeqArray({workflow});
    QClipboard* clipboard = QGuiApplication::clipboard();

    struct Outcome {
        QString saved;
        QString copied;
    };
    // The steps in the description box of a workflow described by value.
    const auto inDescription = [&](const QString& value, std::function<void(DescriptionEditor&)> steps) {
        return [&, value, steps] {
            workflow->setDescription(value);
            DescriptionEditor box(manager.screenContext().editing, workflow);
            box.resize(400, 100);
            box.show();
            box.setFocus();
            QApplication::processEvents();
            EXPECT_TRUE(box.showsPart());
            clipboard->setText(QStringLiteral("pasted"));
            steps(box);
            return Outcome{workflow->description(), clipboard->text()};
        };
    };
    const auto clickAt = [](QPlainTextEdit& box, int position) {
        QTextCursor at(box.document());
        at.setPosition(position);
        QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::NoModifier, box.cursorRect(at).center());
    };
    const auto selectAll = [](QWidget& view) { key(&view, Qt::Key_A, Qt::ControlModifier); };

    const struct {
        const char* fault;
        std::function<Outcome()> run;
        QString saved;
        QString copied;
    } rows[] = {
        {"a: Select All, then a drop from outside near the start",
         inDescription(plain,
                       [&](DescriptionEditor& box) {
                           selectAll(box);
                           QMimeData data;
                           data.setText(QStringLiteral("dropped"));
                           drop(&box, 2, &data, Qt::CopyAction);
                       }),
         QString(plain).insert(2, QStringLiteral("dropped")), QStringLiteral("pasted")},
        {"a: Select All, then a click near the start and a paste, as a middle-click paste does",
         inDescription(plain,
                       [&](DescriptionEditor& box) {
                           selectAll(box);
                           clickAt(box, 2);
                           key(&box, Qt::Key_V, Qt::ControlModifier);
                       }),
         QString(plain).insert(2, QStringLiteral("pasted")), QStringLiteral("pasted")},
        {"a: a drag inside the view of a selection reaching the end moves the rest",
         inDescription(plain,
                       [&](DescriptionEditor& box) {
                           clickAt(box, 10);
                           key(&box, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
                           // What a drag carries is what Copy makes.
                           key(&box, Qt::Key_C, Qt::ControlModifier);
                           drop(&box, 0, clipboard->mimeData(), Qt::MoveAction);
                       }),
         plain.sliced(10) + plain.first(10), plain.sliced(10)},
        {"b: CR LF lines, Select All and Copy",
         inDescription(crlf,
                       [&](DescriptionEditor& box) {
                           selectAll(box);
                           key(&box, Qt::Key_C, Qt::ControlModifier);
                       }),
         crlf, crlf},
        {"b: CR LF lines, Select All and a letter typed",
         inDescription(crlf,
                       [&](DescriptionEditor& box) {
                           selectAll(box);
                           QTest::keyClicks(&box, QStringLiteral("Z"));
                       }),
         QStringLiteral("Z"), QStringLiteral("pasted")},
        {"b: CR LF lines, a letter typed at the start",
         inDescription(crlf, [&](DescriptionEditor& box) { QTest::keyClicks(&box, QStringLiteral("k")); }),
         u'k' + crlf, QStringLiteral("pasted")},
        {"c: the start ends before a CR LF, not inside it",
         inDescription(astride,
                       [&](DescriptionEditor& box) {
                           box.moveCursor(QTextCursor::End);
                           QTest::keyClicks(&box, QStringLiteral("k"));
                       }),
         QString(astride).insert(kStart - 1, u'k'), QStringLiteral("pasted")},
        {"d: 300 keystrokes are one step of the history",
         inDescription(plain,
                       [&](DescriptionEditor& box) {
                           for (int stroke = 0; stroke < 300; ++stroke)
                               QTest::keyClicks(&box, QStringLiteral("k"));
                           EXPECT_EQ(workflow->description(), QString(300, u'k') + plain);
                           key(&box, Qt::Key_Z, Qt::ControlModifier);
                           EXPECT_FALSE(box.canUndo());
                       }),
         plain, QStringLiteral("pasted")},
        {"f: Select All and the last letter of the start typed: the rest goes too",
         inDescription(plain,
                       [&](DescriptionEditor& box) {
                           ASSERT_EQ(box.toPlainText().back(), u'f');
                           selectAll(box);
                           QTest::keyClicks(&box, QStringLiteral("f"));
                           EXPECT_EQ(box.toPlainText(), QStringLiteral("f"));
                       }),
         QStringLiteral("f"), QStringLiteral("pasted")},
        {"g: a field's selection at the end of its start typed over by its own last letter",
         [&] {
             TextField field;
             field.setValue(QString(kShown - 2, u'a') + QStringLiteral("yz") + QString(3'616, u'r'));
             key(&field, Qt::Key_End);
             key(&field, Qt::Key_Left, Qt::ShiftModifier);
             key(&field, Qt::Key_Left, Qt::ShiftModifier);
             QTest::keyClicks(&field, QStringLiteral("z"));
             return Outcome{field.value(), QString()};
         },
         QString(kShown - 2, u'a') + u'z', QString()},
        {"h: an input method's commit over a selection from 100 to the end",
         inDescription(lines(QStringLiteral("abcdefghi\n"), 100'000),
                       [&](DescriptionEditor& box) {
                           QTextCursor at = box.textCursor();
                           at.setPosition(100);
                           box.setTextCursor(at);
                           key(&box, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
                           compose(&box, QStringLiteral("e"), QStringLiteral("\u00E9"));
                       }),
         lines(QStringLiteral("abcdefghi\n"), 100).append(u'\u00E9'), QStringLiteral("pasted")},
        {"i: an input method's commit over all of a field",
         [&] {
             TextField field;
             field.setValue(QString(50'000, u'v'));
             selectAll(field);
             compose(&field, QStringLiteral("e"), QStringLiteral("\u00E9"));
             return Outcome{field.value(), QString()};
         },
         QStringLiteral("\u00E9"), QString()},
        {"j: a composed character is one step with the typing around it",
         inDescription(plain,
                       [&](DescriptionEditor& box) {
                           QTest::keyClicks(&box, QStringLiteral("caf"));
                           compose(&box, QStringLiteral("e"), QStringLiteral("\u00E9"));
                           QTest::keyClicks(&box, QStringLiteral(" au lait"));
                           EXPECT_EQ(workflow->description(), QStringLiteral("caf\u00E9 au lait") + plain);
                           key(&box, Qt::Key_Z, Qt::ControlModifier);
                           EXPECT_FALSE(box.canUndo());
                       }),
         plain, QStringLiteral("pasted")},
        {"j: and in a field",
         [&] {
             TextField field;
             field.setValue(plain);
             QTest::keyClicks(&field, QStringLiteral("caf"));
             compose(&field, QStringLiteral("e"), QStringLiteral("\u00E9"));
             QTest::keyClicks(&field, QStringLiteral(" au lait"));
             EXPECT_EQ(field.value(), QStringLiteral("caf\u00E9 au lait") + plain);
             key(&field, Qt::Key_Z, Qt::ControlModifier);
             return Outcome{field.value(), QString()};
         },
         plain, QString()},
        {"e: a masked secret keeps no history of its long value",
         [&] {
             SecretField secret;
             secret.setValue(QString(20'004, u's'));
             selectAll(secret);
             key(&secret, Qt::Key_Backspace);
             key(&secret, Qt::Key_Z, Qt::ControlModifier);
             return Outcome{secret.value(), QString()};
         },
         QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        const Outcome outcome = row.run();
        EXPECT_EQ(outcome.saved.size(), row.saved.size());
        EXPECT_TRUE(outcome.saved == row.saved);
        EXPECT_EQ(outcome.copied.size(), row.copied.size());
        EXPECT_TRUE(outcome.copied == row.copied);
    }
}

// The document shows the value, each line break one paragraph break, after every step of a
// sequence that mixes every kind of edit in a view that shows the start of a value: typing, line
// breaks, selections typed over, erasing, a paste, an input method's commits, undo and redo, edits
// at the cut and of all, a drop and a cut. Undone to the end and redone, the value is each time
// what it was.
TEST(PlainTextViews, TheDocumentShowsTheValueAfterEveryStep)
{
    const QString value = QStringLiteral("ab\r\ncd\ref\ngh\u2029ij\u2028kl\u00A0\U0001F600mn\r\n")
                          + QString(40, u'o') + QStringLiteral("\r\n") + QString(100, u'p');
    PlainTextEdit view(nullptr, 64);
    view.resize(400, 300);
    view.show();
    view.showValue(value);
    view.setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto keys = [&](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> pressed) {
        return [&view, pressed] {
            for (const auto& [which, modifiers] : pressed)
                key(&view, which, modifiers);
        };
    };
    const auto type = [&](const QString& text) { return [&view, text] { QTest::keyClicks(&view, text); }; };
    const auto at = [&](int position) {
        return [&view, position] {
            QTextCursor cursor = view.textCursor();
            cursor.setPosition(position);
            view.setTextCursor(cursor);
        };
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const auto paste = [&](const QString& text) {
        return [&, text] {
            clipboard->setText(text);
            key(&view, Qt::Key_V, Qt::ControlModifier);
        };
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"typed inside", [&] { at(3)(); type(QStringLiteral("xy"))(); }},
        {"Enter and Shift+Enter", keys({{Qt::Key_Return, none}, {Qt::Key_Return, shift}})},
        {"a selection typed over",
         [&] {
             keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}})();
             type(QStringLiteral("Z"))();
         }},
        {"erased both ways", keys({{Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}, {Qt::Key_Delete, none}})},
        {"a paste of line breaks", paste(QStringLiteral("\r\n\r|\n"))},
        {"a commit", [&] { compose(&view, QStringLiteral("a"), QStringLiteral("\u00E1")); }},
        {"a commit over a selection",
         [&] {
             keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}})();
             compose(&view, QStringLiteral("u"), QStringLiteral("\u00FC"));
         }},
        {"undone and redone", keys({{Qt::Key_Z, control}, {Qt::Key_Z, control}, {Qt::Key_Z, control | shift}})},
        {"typed at the cut",
         [&] {
             keys({{Qt::Key_End, control}})();
             type(QStringLiteral("w"))();
         }},
        {"a CR typed before an LF",
         [&] {
             at(2)();
             paste(QStringLiteral("\r"))();
         }},
        {"all typed over",
         [&] {
             keys({{Qt::Key_A, control}})();
             type(QStringLiteral("q"))();
         }},
        {"that undone", keys({{Qt::Key_Z, control}})},
        {"a drop",
         [&] {
             QMimeData data;
             data.setText(QStringLiteral("\u2029drop\r\n"));
             drop(&view, 5, &data, Qt::CopyAction);
         }},
        {"a cut from the middle to the end",
         [&] {
             at(6)();
             keys({{Qt::Key_End, control | shift}, {Qt::Key_X, control}})();
         }},
        {"typed after it", type(QStringLiteral("end"))},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_TRUE(view.documentShowsValue()) << what;
    }
    const QString edited = view.value();
    EXPECT_TRUE(edited.endsWith(QStringLiteral("end")));
    while (view.canUndo()) {
        view.undoEdit();
        ASSERT_TRUE(view.documentShowsValue());
    }
    EXPECT_EQ(view.value(), value);
    while (view.canRedo()) {
        view.redoEdit();
        ASSERT_TRUE(view.documentShowsValue());
    }
    EXPECT_EQ(view.value(), edited);
}

// A secret's field keeps no history, masked or shown: its Undo and Redo, keys or menu, leave the
// value and the field as they are and announce nothing (Qt's own would empty the field, or once it
// shows bring back a secret that was typed over).
TEST(MaskedField, UndoAndRedoDoNothing)
{
    const QString longSecret(20'004, u's');
    const auto typedOver = [](SecretField& field) {
        QTest::keyClicks(&field, QStringLiteral("first"));
        key(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, QStringLiteral("second"));
    };
    const struct {
        const char* what;
        std::function<void(SecretField&)> steps;
        QString typedAfter;
        QString value;
    } rows[] = {
        {"typed, then Ctrl+Z", [](SecretField& field) { QTest::keyClicks(&field, QStringLiteral("secret")); },
         QString(), QStringLiteral("secret")},
        {"a long secret, then End, Ctrl+Z and typing",
         [&](SecretField& field) {
             field.setValue(longSecret);
             key(&field, Qt::Key_End);
         },
         QStringLiteral("new"), QString(longSecret).insert(kShown, QStringLiteral("new"))},
        {"typed over, then revealed", [&](SecretField& field) {
             typedOver(field);
             field.revealAction()->trigger();
             ASSERT_TRUE(field.isRevealed());
         },
         QStringLiteral("!"), QStringLiteral("second!")},
        {"revealed, then typed over", [&](SecretField& field) {
             field.revealAction()->trigger();
             typedOver(field);
         },
         QString(), QStringLiteral("second")},
        {"a long secret revealed, then End, Ctrl+Z and typing",
         [&](SecretField& field) {
             field.setValue(longSecret);
             field.setRevealed(true);
             key(&field, Qt::Key_End);
             QTest::keyClicks(&field, QStringLiteral("typed"));
         },
         QString(), QString(longSecret).insert(kShown, QStringLiteral("typed"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SecretField field;
        field.show();
        field.setFocus();
        row.steps(field);
        const QString shown = field.text();
        QSignalSpy edited(&field, &TextField::valueEdited);
        key(&field, Qt::Key_Z, Qt::ControlModifier);
        key(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        const QPoint middle = field.rect().center();
        QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, middle, field.mapToGlobal(middle));
        QApplication::sendEvent(&field, &menuAsked);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (const auto& [name, label] : {std::pair("edit-undo", "&Undo"), std::pair("edit-redo", "&Redo")}) {
            QAction* action = exact_text::standardAction(*menu, name, label);
            ASSERT_NE(action, nullptr);
            EXPECT_FALSE(action->isEnabled());
            action->trigger();
        }
        menu->close();
        EXPECT_TRUE(edited.isEmpty());
        EXPECT_EQ(field.text(), shown);
        QTest::keyClicks(&field, row.typedAfter);
        EXPECT_EQ(field.value(), row.value);
    }
}

// Shown or masked, a secret selected by keys or the mouse is not offered as the primary selection,
// where any program could read it (a middle-click anywhere would paste it); a plain field's is.
TEST(MaskedField, OffersNoPrimarySelection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) {
#ifdef __SANITIZE_THREAD__
        // QProcess starts the server by a clone that shares this process's memory, which
        // ThreadSanitizer takes for a fork among the window's threads.
        GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
        EXPECT_TRUE(test::passesOnAnXServer(QStringLiteral("MaskedField.OffersNoPrimarySelection")));
        return;
    }
    const QString secret = QStringLiteral("s3cret-Key-9");
    const auto middleY = [](QWidget& field) { return field.height() / 2; };
    const struct {
        const char* how;
        std::function<void(QLineEdit&)> select;
    } selections[] = {
        {"Shift+End", [](QLineEdit& field) { key(&field, Qt::Key_End, Qt::ShiftModifier); }},
        {"Ctrl+A", [](QLineEdit& field) { key(&field, Qt::Key_A, Qt::ControlModifier); }},
        {"a drag of the mouse",
         [&](QLineEdit& field) {
             QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(4, middleY(field)));
             QTest::mouseMove(&field, QPoint(field.width() - 30, middleY(field)));
             QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(field.width() - 30, middleY(field)));
         }},
        {"Shift+click", [&](QLineEdit& field) {
             QTest::mouseClick(&field, Qt::LeftButton, Qt::ShiftModifier, QPoint(field.width() - 30, middleY(field)));
         }},
    };
    const struct {
        const char* what;
        std::function<std::unique_ptr<TextField>()> make;
        bool offered;
    } fields[] = {
        {"shown",
         [] {
             auto field = std::make_unique<SecretField>();
             field->setRevealed(true);
             return field;
         },
         false},
        {"masked", [] { return std::make_unique<SecretField>(); }, false},
        {"a plain field", [] { return std::make_unique<TextField>(); }, true},
    };
    for (const auto& field : fields) {
        for (const auto& selection : selections) {
            SCOPED_TRACE(std::string(field.what) + ", " + selection.how);
            // Each row starts with another text there.
            clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
            const std::unique_ptr<TextField> edit = field.make();
            edit->resize(300, edit->sizeHint().height());
            edit->setValue(secret);
            edit->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(edit.get()));
            edit->setFocus();
            edit->setCursorPosition(0);
            selection.select(*edit);
            QApplication::processEvents();
            ASSERT_TRUE(edit->hasSelectedText());
            EXPECT_EQ(clipboard->text(QClipboard::Selection).contains(edit->selectedText()), field.offered);
        }
    }
}

} // namespace
} // namespace quillery
