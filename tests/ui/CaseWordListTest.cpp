#include "PanelTestSupport.h"

#include "actions/characters/TextActionConvertCase.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/ParagraphGlyphs.h"
#include "ui/panels/characters/ConvertActionPanelView.h"
#include "ui/panels/characters/CustomWordsListSheetView.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <limits>
#include <optional>

namespace quillery {
namespace {

const QString kGroupKey = QStringLiteral("CustomCaseWords_List");
const QString kCloudKey = QStringLiteral("iCloud_Custom_Case_WordList");

// The Convert Case panel under title case, and its word-list sheet opened by the button. Writes of
// the two copies are counted: the cloud copy's by the store's status, the local one's by its
// announcement.
class CaseWordList : public test::PanelTest {
protected:
    CaseWordList()
    {
        QObject::connect(&manager.cloudStorage(), &CloudStorageSync::statusChanged, [this] { ++cloudWrites; });
        QObject::connect(&manager.preferences(), &Preferences::customCaseWordsListChanged, [this] { ++localWrites; });
    }

    ConvertActionPanelView* showPanel()
    {
        action = addAction<TextActionConvertCase>();
        action->updateOptions([](auto& options) { options.caseType = ConvertCaseType::titleCase; });
        return show<ConvertActionPanelView>(*action);
    }

    CustomWordsListSheetView* openSheet()
    {
        panel = showPanel();
        deliver();
        cloudWrites = localWrites = 0;
        resetCounts();
        QTest::mouseClick(test::child<QToolButton>(panel, "CapitalizationDictionary"), Qt::LeftButton);
        auto* sheet = qobject_cast<CustomWordsListSheetView*>(panel->sheet());
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(panel->showingSheet());
        return sheet;
    }

    // What the main thread had queued: the cloud key's announcements.
    void deliver()
    {
        scheduler->advance(std::chrono::milliseconds(0));
        QApplication::processEvents();
    }

    QString local() const { return manager.preferences().customCaseWordsList(); }
    QString cloud() const { return manager.iCloud_CustomCaseWords_List(); }

    std::shared_ptr<TextActionConvertCase> action;
    ConvertActionPanelView* panel = nullptr;
    int cloudWrites = 0;
    int localWrites = 0;
};

// Showing the sheet reconciles the two copies by the start's rule, and the editor shows the result.
// Canonically equal lists (composed and decomposed) are the same list: nothing is written.
TEST_F(CaseWordList, ShowingTheSheetReconcilesTheTwoCopies)
{
    const QString composed = QStringLiteral("Caf\u00e9, NASA");
    const QString decomposed = QStringLiteral("Cafe\u0301, NASA");
    struct Case {
        const char* name;
        std::optional<QString> local;
        std::optional<QString> cloud;
        QString expectedLocal;
        QString expectedCloud;
        int cloudWrites;
        int localWrites;
    };
    const QString fresh = Preferences::defaultCustomCaseWordsList();
    const Case cases[] = {
        {"equal", QStringLiteral("NASA, GmbH"), QStringLiteral("NASA, GmbH"), QStringLiteral("NASA, GmbH"),
         QStringLiteral("NASA, GmbH"), 0, 0},
        {"no cloud list: a fresh install's list goes up", std::nullopt, std::nullopt, fresh, fresh, 1, 0},
        {"no cloud list: the edited local list goes up", QStringLiteral("NASA"), std::nullopt, QStringLiteral("NASA"),
         QStringLiteral("NASA"), 1, 0},
        {"another device's list wins", QStringLiteral("NASA"), QStringLiteral("McDonald, iOS"),
         QStringLiteral("McDonald, iOS"), QStringLiteral("McDonald, iOS"), 0, 1},
        {"the cloud list wins even when empty", QStringLiteral("NASA"), QString(), QString(), QString(), 0, 1},
        {"composed here, decomposed in the cloud", composed, decomposed, composed, decomposed, 0, 0},
        {"decomposed here, composed in the cloud", decomposed, composed, decomposed, composed, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->removeValue(kGroupKey);
        if (c.local)
            group->setValue(kGroupKey, *c.local);
        manager.cloudStorage().set(c.cloud, kCloudKey);
        CustomWordsListSheetView* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        deliver();
        EXPECT_EQ(local(), c.expectedLocal);
        EXPECT_EQ(cloud(), c.expectedCloud);
        EXPECT_EQ(cloudWrites, c.cloudWrites);
        EXPECT_EQ(localWrites, c.localWrites);
        EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "wordsEditor")->toPlainText(), c.expectedCloud);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(runs(), 0);
        sheet->reject();
        deliver();
        EXPECT_FALSE(panel->showingSheet());
    }
}

// A keystroke writes the cloud copy at once and the local one once the announcement has run;
// neither marks the action, runs nor saves. Closing the sheet with a changed list runs the result
// again, once; closing it unchanged runs nothing. An emptied list is a list: reopening keeps it.
TEST_F(CaseWordList, TypingWritesBothCopiesAndClosingRunsOnce)
{
    manager.setICloud_CustomCaseWords_List(QStringLiteral("NASA, iOS"));
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    manager.runs().setInputString(QStringLiteral("the gmbh report"));
    finishRuns();
    resetCounts();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("The Gmbh Report"));
    auto* editor = test::child<QPlainTextEdit>(sheet, "wordsEditor");
    EXPECT_EQ(local(), QStringLiteral("NASA, iOS"));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(", GmbH"));
    EXPECT_EQ(cloud(), QStringLiteral("NASA, iOS, GmbH"));
    deliver();
    EXPECT_EQ(local(), QStringLiteral("NASA, iOS, GmbH"));
    EXPECT_FALSE(action->optionsChanged());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);
    test::child<QPushButton>(sheet, "doneButton")->click();
    EXPECT_EQ(runs(), 1);
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("The GmbH Report"));

    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    editor = test::child<QPlainTextEdit>(sheet, "wordsEditor");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    deliver();
    EXPECT_EQ(cloud(), QString());
    EXPECT_EQ(local(), QString());
    QTest::keyClick(sheet, Qt::Key_Escape);
    deliver();
    EXPECT_FALSE(panel->showingSheet());
    EXPECT_EQ(runs(), 1);
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    deliver();
    EXPECT_EQ(cloud(), QString());
    EXPECT_EQ(local(), QString());
    EXPECT_EQ(cloudWrites + localWrites, 0);
    sheet->reject();
    EXPECT_EQ(runs(), 0);
}

// A list arriving from elsewhere while the sheet is open goes into the local copy and the editor,
// with the cursor where it was; an announcement of the text already shown leaves the editor alone.
TEST_F(CaseWordList, ARemoteListKeepsTheCursor)
{
    manager.setICloud_CustomCaseWords_List(QStringLiteral("NASA, iOS"));
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* editor = test::child<QPlainTextEdit>(sheet, "wordsEditor");
    deliver();
    cloudWrites = localWrites = 0;
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    manager.cloudStorage().set(std::optional<QString>(QStringLiteral("NASA, iOS")), kCloudKey);
    manager.cloudStorage().notifyObservers(kCloudKey);
    deliver();
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("SA"));
    EXPECT_EQ(localWrites, 0);

    manager.cloudStorage().set(std::optional<QString>(QStringLiteral("NAtO, iOS, tvOS")), kCloudKey);
    manager.cloudStorage().notifyObservers(kCloudKey);
    deliver();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("NAtO, iOS, tvOS"));
    EXPECT_EQ(local(), QStringLiteral("NAtO, iOS, tvOS"));
    EXPECT_EQ(editor->textCursor().anchor(), 2);
    EXPECT_EQ(editor->textCursor().position(), 4);
    // Taking it wrote nothing back.
    EXPECT_EQ(cloudWrites, 2);
    EXPECT_EQ(saves, 0);
}

// An input method's composition announces the text as changed though it is not. Between another
// device's write and its announcement that is no edit: the editor's older text does not replace the
// list that arrived.
TEST_F(CaseWordList, ACompositionBeforeARemoteListIsAnnouncedWritesNothing)
{
    manager.setICloud_CustomCaseWords_List(QStringLiteral("NASA, iOS"));
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* editor = test::child<QPlainTextEdit>(sheet, "wordsEditor");
    deliver();
    cloudWrites = localWrites = 0;

    manager.cloudStorage().set(std::optional<QString>(QStringLiteral("NAtO, tvOS")), kCloudKey);
    QInputMethodEvent composing(QStringLiteral("k"), {});
    QApplication::sendEvent(editor, &composing);
    EXPECT_EQ(cloud(), QStringLiteral("NAtO, tvOS"));
    manager.cloudStorage().notifyObservers(kCloudKey);
    deliver();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("NAtO, tvOS"));
    EXPECT_EQ(local(), QStringLiteral("NAtO, tvOS"));
    EXPECT_EQ(cloudWrites, 1);
}

// A list long enough to be laid out with its glyphs kept and its scroll bar set first is edited as
// a short one: the shown list is where undo stops, a key goes where the cursor is, and the scroll
// bar follows the list that replaces it.
TEST_F(CaseWordList, ALongListIsEditedAsAShortOne)
{
    QString longList;
    for (int index = 0; longList.size() < 20'000; ++index)
        longList += QStringLiteral("Word%1, ").arg(index);
    manager.setICloud_CustomCaseWords_List(longList);
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* editor = test::child<PlainTextEdit>(sheet, "wordsEditor");
    deliver();
    EXPECT_EQ(editor->toPlainText(), longList);
    EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(editor->canUndo());

    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(10'000);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("NASA, "));
    deliver();
    const QString typed = QString(longList).insert(10'000, QStringLiteral("NASA, "));
    EXPECT_EQ(cloud(), typed);
    EXPECT_EQ(local(), typed);
    cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 6);
    EXPECT_EQ(cursor.selectedText(), QStringLiteral("NASA, "));
    while (editor->canUndo())
        editor->undoEdit();
    deliver();
    EXPECT_EQ(editor->toPlainText(), longList);
    EXPECT_EQ(local(), longList);

    manager.cloudStorage().set(std::optional<QString>(QStringLiteral("NASA, iOS")), kCloudKey);
    manager.cloudStorage().notifyObservers(kCloudKey);
    deliver();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("NASA, iOS"));
    EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
    EXPECT_FALSE(editor->canUndo());
}

// The editor's size is the standard suite's "fontSize", 13 when absent or mistyped, drawn within
// the editors' bounds however large or small the stored number.
TEST_F(CaseWordList, TheEditorFollowsTheStoredFontSize)
{
    struct Case {
        std::optional<Value> stored;
        int points;
    };
    const Case cases[] = {
        {std::nullopt, 13},
        {Value(qint64(20)), 20},
        {Value(QStringLiteral("20")), 13},
        {Value(true), 13},
        {Value(qint64(0)), editorPointSize(0)},
        {Value(qint64(1'000'000'000)), editorPointSize(1'000'000'000)},
        {Value(qint64(1) << 40), editorPointSize(std::numeric_limits<int>::max())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        standard->removeValue(QStringLiteral("fontSize"));
        if (c.stored)
            standard->setValue(QStringLiteral("fontSize"), *c.stored);
        CustomWordsListSheetView* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "wordsEditor")->font().pointSize(), c.points);
        sheet->reject();
        deliver();
    }
    // A size the settings screen stores shows in an open sheet.
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    manager.preferences().saveFontSize(17);
    EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "wordsEditor")->font().pointSize(), 17);
}

// The glyphs the editor's layout gives units [from, from + length) of its first paragraph, and the
// font's glyphs for the same characters unshaped; empty when no font has the script.
struct Glyphs {
    QList<quint32> laidOut;
    QList<quint32> unshaped;
};

Glyphs glyphsAt(const QPlainTextEdit& editor, qsizetype from, const QString& word, QFontDatabase::WritingSystem system)
{
    if (QFontDatabase::families(system).isEmpty())
        return {};
    Glyphs glyphs;
    const QList<QGlyphRun> runs = editor.document()->firstBlock().layout()->glyphRuns(int(from), int(word.size()));
    for (const QGlyphRun& run : runs)
        glyphs.laidOut += run.glyphIndexes();
    if (!runs.isEmpty())
        glyphs.unshaped = runs.first().rawFont().glyphIndexesForString(word);
    return glyphs;
}

// A list with a line over kLongestShapedLine is laid out in the stored size without optional
// shaping, and with it again once its lines are short, whether the list came from the store or the
// user's edit. Devanagari is shaped either way; Arabic, which Qt would leave unshaped, keeps the
// list shaped.
TEST_F(CaseWordList, ALongLineDropsOnlyOptionalShaping)
{
    standard->setValue(QStringLiteral("fontSize"), Value(qint64(20)));
    // Ka, virama, ssa, vowel sign i: a conjunct with the vowel sign before it.
    const QString devanagari = QStringLiteral("\u0915\u094D\u0937\u093F");
    // Lam, alef, meem: joined, the first two as one glyph.
    const QString arabic = QStringLiteral("\u0644\u0627\u0645");
    const QString shortList = devanagari + QStringLiteral(", NASA");
    QString longList = shortList;
    for (int index = 0; longList.size() <= kLongestShapedLine; ++index)
        longList += QStringLiteral(", Word%1").arg(index);
    const QString withArabic = shortList + QStringLiteral(", ") + arabic;
    manager.setICloud_CustomCaseWords_List(withArabic);
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* editor = test::child<PlainTextEdit>(sheet, "wordsEditor");
    deliver();

    const auto devanagariGlyphs = [&] { return glyphsAt(*editor, 0, devanagari, QFontDatabase::Devanagari); };
    const auto arabicGlyphs = [&] {
        return glyphsAt(*editor, editor->toPlainText().size() - arabic.size(), arabic, QFontDatabase::Arabic);
    };
    const Glyphs shapedDevanagari = devanagariGlyphs();
    const Glyphs shapedArabic = arabicGlyphs();
    // Shaped at all (where a font has the script).
    for (const Glyphs* shaped : {&shapedDevanagari, &shapedArabic}) {
        if (!shaped->laidOut.isEmpty()) {
            EXPECT_NE(shaped->laidOut, shaped->unshaped);
        }
    }
    const auto expectShaping = [&](const QString& list, QFont::StyleStrategy strategy) {
        SCOPED_TRACE(list.size());
        EXPECT_EQ(editor->toPlainText(), list);
        EXPECT_EQ(cloud(), list);
        EXPECT_EQ(editor->font().styleStrategy(), strategy);
        EXPECT_EQ(editor->font().pointSize(), 20);
        EXPECT_EQ(devanagariGlyphs().laidOut, shapedDevanagari.laidOut);
    };
    expectShaping(withArabic, QFont::PreferDefault);

    manager.cloudStorage().set(std::optional<QString>(longList), kCloudKey);
    manager.cloudStorage().notifyObservers(kCloudKey);
    deliver();
    expectShaping(longList, QFont::PreferNoShaping);

    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(int(shortList.size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Backspace);
    deliver();
    expectShaping(shortList, QFont::PreferDefault);

    editor->undoEdit();
    deliver();
    expectShaping(longList, QFont::PreferNoShaping);

    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral(", ") + arabic);
    deliver();
    expectShaping(longList + QStringLiteral(", ") + arabic, QFont::PreferDefault);
    EXPECT_EQ(arabicGlyphs().laidOut, shapedArabic.laidOut);
}

// The sheet as the user meets it: no title, "Done" at the trailing end, the caption, an editor no
// higher than 400; Esc closes it like "Done" and writes nothing.
TEST_F(CaseWordList, TheSheetClosesWithDoneOrEscape)
{
    CustomWordsListSheetView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->windowTitle().isEmpty());
    EXPECT_EQ(test::child<QPushButton>(sheet, "doneButton")->text(), QStringLiteral("Done"));
    EXPECT_EQ(test::child<QLabel>(sheet, "caption")->text(),
              QStringLiteral("Add comma separated words that want to keep the same capitalisation as written here"));
    EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "wordsEditor")->maximumHeight(), 400);
    deliver();
    cloudWrites = localWrites = 0;
    QTest::keyClick(sheet, Qt::Key_Escape);
    deliver();
    EXPECT_FALSE(panel->showingSheet());
    EXPECT_EQ(panel->sheet(), nullptr);
    EXPECT_EQ(cloudWrites + localWrites + saves, 0);
}

} // namespace
} // namespace quillery
