/*
 * Tests the Insert Text and Add Prefix panels through the shared panel fixture. The multi-line
 * editor and the prefix field write their option on each keystroke, and onSave records the
 * option's value at every save. A change made to the options outside the panel must appear in the
 * editor. The insert-type picker must relabel one anchor row in place and keep its text.
 */
#include "PanelTestSupport.h"

#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionInsertText.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/TextField.h"
#include "ui/panels/PanelRows.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace quillery {
namespace {

using InsertPanels = test::PanelTest;

// Each keystroke in the multi-line editor is one write and one handler call, the option already
// holding the longer text when it saves.
TEST_F(InsertPanels, EachKeystrokeInTheEditorIsOneEdit)
{
    const auto action = addAction<TextActionInsertText>();
    QWidget* panel = show(*action);
    auto* editor = test::child<MyTextEditor>(panel, "InsetText");
    QWidget* textGroup = test::child<QWidget>(panel, "InsetTextRow");
    // The text group's height is held within a range instead of pinned, from 100 to 350.
    EXPECT_GE(textGroup->height(), 100);
    EXPECT_LE(textGroup->height(), 350);
    QStringList seen;
    // Each save appends the option's current text, so three keystrokes must give three entries
    // that already include their own character.
    onSave = [&] { seen << action->options().insetText; };
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(seen, QStringList({"a", "ab", "ab\n"}));
    EXPECT_EQ(runs(), 3);
    // A change from elsewhere shows without an edit.
    action->updateOptions([](TextActionInsertTextOptions& options) { options.insetText = QStringLiteral("x"); });
    // The panel's refresh may arrive through the event loop, so events are processed before the
    // editor is read.
    QApplication::processEvents();
    EXPECT_EQ(editor->text(), QStringLiteral("x"));
    // The save count is still the three from the keystrokes.
    EXPECT_EQ(saves, 3);
}

TEST_F(InsertPanels, TheAnchorRowIsRelabelledAndKeepsItsText)
{
    const auto action = addAction<TextActionInsertText>();
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "InsertType");
    EXPECT_EQ(picker->currentText(), QStringLiteral("first line"));
    test::choose(picker, int(InsertTextType::beforeText));
    // The row is looked up once and used after two more picker changes, so the panel must keep
    // this same row instead of building a new one.
    auto* row = test::child<TextRow>(panel, "InsetBeforeAfterTextRow");
    EXPECT_EQ(row->label()->text(), QStringLiteral("Before Text"));
    EXPECT_EQ(row->field()->width(), 155);
    QTest::keyClicks(row->field(), QStringLiteral("to"));
    test::choose(picker, int(InsertTextType::afterText));
    EXPECT_EQ(row->label()->text(), QStringLiteral("After Text"));
    EXPECT_EQ(row->field()->text(), QStringLiteral("to"));
    test::choose(picker, int(InsertTextType::atPosition));
    // Switching to a position shows its value, 10 by default, while the anchor text typed earlier
    // stays in the options.
    EXPECT_EQ(test::child<QLabel>(panel, "PositionValue")->text(), QStringLiteral("10"));
    EXPECT_EQ(action->options().insetBeforeAfterText, QStringLiteral("to"));
}

TEST_F(InsertPanels, ThePrefixFieldWritesEveryKeystroke)
{
    const auto action = addAction<TextActionAddPrefix>();
    QWidget* panel = show(*action);
    auto* field = test::child<QLineEdit>(panel, "Prefix");
    EXPECT_EQ(field->width(), 180);
    QStringList seen;
    onSave = [&] { seen << action->options().prefix; };
    // The trailing space in "- " is expected to be saved as typed, not trimmed.
    QTest::keyClicks(field, QStringLiteral("- >"));
    EXPECT_EQ(seen, QStringList({"-", "- ", "- >"}));
}

} // namespace
} // namespace quillery
