/*
 * Drives the options panels of the non-AI text actions through the shared panel fixture.
 * Table-driven tests choose each raw value of a kind picker the way a user does and compare the
 * rows shown, and they list every picker's entries with their data. They also import values the
 * controls cannot take and check that they are shown as stored and written back unchanged.
 * Single-action tests follow one control from edit to option, checking the fixture's save and run
 * counters. Two tests cover the extract-text panel's regex validity and new-badge clearing, and
 * static helpers on panel views are checked against small tables.
 */
#include "PanelTestSupport.h"

#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/lines/TextActionDeleteLines.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionFilterWords.h"
#include "engine/FlagStore.h"
#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/Stepper.h"
#include "ui/components/TextField.h"
#include "ui/panels/IntegerField.h"
#include "ui/panels/lines/NumberLinesActionPanelView.h"
#include "ui/panels/words/ExtractTextActionPanelView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <limits>

namespace quillery {
namespace {

using test::PanelTest;
using ActionPanels = PanelTest;

using test::shownRows;

// Collects a picker's entry texts and checks on the way that each entry's data equals its index,
// so index, stored raw value and order line up; the caller compares the returned texts.
QStringList entriesOf(const QComboBox* picker)
{
    QStringList entries;
    for (int index = 0; index < picker->count(); ++index) {
        EXPECT_EQ(picker->itemData(index).toInt(), index);
        entries << picker->itemText(index);
    }
    return entries;
}

// The text of the Unicode scalars.
QString fromScalars(std::initializer_list<char32_t> scalars)
{
    // Builds the string from code points so the expected entries do not depend on how the source
    // file is encoded.
    return QString::fromUcs4(scalars.begin(), qsizetype(scalars.size()));
}

// Raw value of the picker's kind → the rows shown, for every case of each panel with rows that
// come and go.
TEST_F(ActionPanels, RowsFollowTheChosenKind)
{
    // shownByRaw[i] lists the rows visible after choosing raw value i, and its size is how many
    // values are tried.
    struct Case {
        TextActionType kind;
        const char* picker;
        std::vector<QStringList> shownByRaw;
    };
    // Shared row sets, since many raw values show the same rows: in removeCharacters, raw 0 adds
    // the characters row, 7, 8 and 11 the position row, and 9 and 10 the after/before text row.
    const QStringList text{"DeleteLinesTypeRow", "CheckTextRow"};
    const QStringList lines{"DeleteLinesTypeRow", "LineNumberRow"};
    const QStringList rule{"RemoveCharactersTypeRow"};
    const QStringList characters = rule + QStringList{"CharactersForDeleteRow"};
    const QStringList afterBefore = rule + QStringList{"AfterBeforeTextRow"};
    const QStringList position = rule + QStringList{"PositionRow"};
    const QStringList breakOnly{"ActionTypeRow"};
    const QStringList breakText{"ActionTypeRow", "CharacterForBreakRow"};
    const QStringList breakNumber{"ActionTypeRow", "PositionRow"};
    const QStringList extractRegex{"ExtractTextTypeRow", "RegexRow", "SeparatorRow"};
    const QStringList extractOther{"ExtractTextTypeRow", "SeparatorRow"};
    const QStringList filter{"FilterWordsTypeRow", "CheckTextRow"};
    const QStringList converter{"DateConverterTypeRow", "FormatRow"};
    const QStringList shuffleLines{"ShuffleTypeRow"};
    const QStringList shuffleWords = shuffleLines + QStringList{"SeparatedLinesRow"};
    const QStringList shuffleCharacters = shuffleLines + QStringList{"KeepWordsRow", "SeparatedLinesRow"};
    const QStringList insertDate{"InsertPositionRow", "FormatRow"};
    const QStringList insertAtPosition{"InsertPositionRow", "PositionRow", "FormatRow"};
    const QStringList insertAtText{"InsertPositionRow", "InsetBeforeAfterTextRow", "FormatRow"};
    const QStringList insertText{"InsetTextRow", "InsertTypeRow"};
    const QStringList insertTextAtPosition = insertText + QStringList{"PositionRow"};
    const QStringList insertTextAtAnchor = insertText + QStringList{"InsetBeforeAfterTextRow"};
    for (const Case& c : {
             // Delete lines has no combo box: its choice comes from a menu, so picker is null and
             // the menu's entries are triggered by index.
             Case{TextActionType::deleteRows, nullptr, {text, text, text, text, lines, lines, lines}},
             Case{TextActionType::removeCharacters, "RemoveCharactersType",
                  {characters, rule, rule, rule, rule, rule, rule, position, position, afterBefore, afterBefore, position, rule, rule}},
             Case{TextActionType::breakLines, "ActionType", {breakOnly, breakOnly, breakText, breakText, breakOnly, breakNumber}},
             Case{TextActionType::extractText, "ExtractTextType", {extractRegex, extractOther, extractOther, extractOther, extractOther}},
             Case{TextActionType::filterWords, "FilterWordsType", {filter, filter, filter, filter}},
             Case{TextActionType::dateConverter, "DateConverterType", {converter, converter, converter + QStringList{"toFormatRow"}}},
             Case{TextActionType::shuffle, "ShuffleType", {shuffleCharacters, shuffleWords, shuffleLines}},
             Case{TextActionType::addDate, "InsertPosition",
                  {insertDate, insertDate, insertAtPosition, insertAtText, insertAtText, insertAtText}},
             Case{TextActionType::incertText, "InsertType",
                  {insertText, insertText, insertTextAtPosition, insertText, insertText, insertTextAtAnchor, insertTextAtAnchor, insertText}},
         }) {
        const auto action = makeAction(c.kind);
        QWidget* panel = show(*action);
        // Only the delete lines panel has this menu; for the other kinds it is null and never
        // used, because their picker is set.
        QMenu* menu = panel->findChild<QMenu*>("DeleteLinesTypeMenu");
        for (int raw = 0; raw < int(c.shownByRaw.size()); ++raw) {
            // Chosen as the user chooses, so the write and the refresh both take part.
            if (c.picker) {
                auto* picker = test::child<QComboBox>(panel, c.picker);
                picker->setCurrentIndex(raw);
                emit picker->activated(raw);
            } else {
                // The menu's entries are in raw-value order, so entry i chooses raw value i.
                menu->actions()[raw]->trigger();
            }
            // QStringList equality makes both the order and the count of shown rows matter.
            EXPECT_EQ(shownRows(panel), c.shownByRaw[raw]) << rawValue(c.kind) << " at " << raw;
        }
    }
}

TEST_F(ActionPanels, PickersListTheirEntriesInOrder)
{
    struct Case {
        TextActionType kind;
        const char* picker;
        QStringList entries;
    };
    // Texts are compared exactly, padding included: the separator entries and the every-line
    // insert entry carry spaces that belong to the expected text.
    for (const Case& c : {
             Case{TextActionType::extractText, "ExtractTextType", {"with Regex", "emails", "links", "phone numbers", "dates"}},
             Case{TextActionType::filterWords, "FilterWordsType",
                  {"containing text", "starting with text", "not containing text", "not starting with text"}},
             Case{TextActionType::removeDuplicates, "DuplicatesType", {"duplicate lines", "duplicate words"}},
             Case{TextActionType::removeCharacters, "RemoveCharactersType",
                  {"selected characters", "non-alphanumeric", "numeric characters", "non numeric", "tabs", "spaces",
                   "emojis", "characters after position", "characters before position", "characters after text",
                   "characters before text", "last characters", "non ASCII characters", "invisible unicode characters"}},
             Case{TextActionType::numberLines, "NumberLinePositionType", {"at the beginning", "at the end"}},
             Case{TextActionType::breakLines, "ActionType",
                  {"after every word", "after every sentence", "after text", "before text", "after every character",
                   "after number of characters"}},
             Case{TextActionType::formatNumbers, "DecimalSeparator", {" none ", "     .    ", "     ,    "}},
             Case{TextActionType::formatNumbers, "GroupingSeparator", {" none ", "     .    ", "     ,    "}},
             Case{TextActionType::dateConverter, "DateConverterType", {"Unix -> Date", "Date -> Unix time stamp", "Date format"}},
             Case{TextActionType::addDate, "InsertPosition",
                  {"first line", "last line", "every line", "before text", "after text", "replace text"}},
             Case{TextActionType::textGenerator, "GeneratorType", {"paragraphs", "sentences", "words", "characters"}},
             Case{TextActionType::textGenerator, "PositionType",
                  {"After last line", "Append to last line", "Insert to first line", "Replace input", "Append to every line"}},
             Case{TextActionType::reorderLines, "ReorderType", {"Original", "Reverse", "Alphabetical", "Shuffle", "By Length"}},
             Case{TextActionType::shuffle, "ShuffleType", {"characters", "words", "lines"}},
             Case{TextActionType::incertText, "InsertType",
                  {"first line", "last line", "every line (position) ", "before every word", "after every word",
                   "before text", "after text", "after every character"}},
             Case{TextActionType::specialTransformations, "TransformationType",
                  {"Unstyled", fromScalars({0x24D2, 0x24D8, 0x24E1, 0x24D2, 0x24DB, 0x24D4}),
                   fromScalars({0x1F152, 0x1F158, 0x1F161, 0x1F152, 0x1F15B, 0x1F154}),
                   fromScalars({0x1F142, 0x1F140, 0x1F144, 0x1F130, 0x1F141, 0x1F134}),
                   fromScalars({0x1F182, 0x1F180, 0x1F184, 0x1F170, 0x1F181, 0x1F174}),
                   fromScalars({0x1D5D5, 0x1D5FC, 0x1D5F9, 0x1D5F1}),
                   fromScalars({0x1D610, 0x1D635, 0x1D622, 0x1D62D, 0x1D62A, 0x1D624}),
                   fromScalars({0x1D63D, 0x1D664, 0x1D661, 0x1D659, 0x2F, 0x1D644, 0x1D669, 0x1D656, 0x1D661, 0x1D65E,
                                0x1D658}),
                   "Upside Down",
                   fromScalars({0x1D67C, 0x1D698, 0x1D697, 0x1D698, 0x1D69C, 0x1D699, 0x1D68A, 0x1D68C, 0x1D68E}),
                   fromScalars({0x1D49E, 0x1D4CA, 0x1D4C7, 0x1D4C8, 0x1D4BE, 0x1D4CB, 0x212F}),
                   fromScalars({0x1D50A, 0x1D52C, 0x1D531, 0x1D525, 0x1D526, 0x1D520, 0x20, 0x28, 0x1D509, 0x1D52F,
                                0x1D51E, 0x1D528, 0x1D531, 0x1D532, 0x1D52F, 0x29}),
                   fromScalars({0xFF26, 0xFF55, 0xFF4C, 0xFF4C, 0xFF57, 0xFF49, 0xFF44, 0xFF54, 0xFF48})}},
             Case{TextActionType::quotesConverter, "Conversion", {"to Curly", "to Straight"}},
             Case{TextActionType::convertCase, "CaseType",
                  {"Original", "Upper Case", "Lower Case", "Capitalize Each Word", "Title Case", "Sentence Case",
                   "Camel Case", "Pascal Case", "Camel Case to Normal", "Camel Case To Snake Case", "Random Case",
                   "aLtErNaTiNg CAsE"}},
             Case{TextActionType::JSONtoCSV, "Conversion", {"CSV to JSON", "JSON to CSV"}},
             Case{TextActionType::yaml, "Conversion", {"YAML to Json", "JSON to YAML"}},
         }) {
        // formatNumbers and textGenerator appear twice, once for each picker on the same panel.
        const auto action = makeAction(c.kind);
        EXPECT_EQ(entriesOf(test::child<QComboBox>(show(*action), c.picker)), c.entries) << rawValue(c.kind);
    }
}

TEST_F(ActionPanels, TheDeleteLinesMenuNamesTheChoiceAndWritesIt)
{
    const auto action = addAction<TextActionDeleteLines>();
    QWidget* panel = show(*action);
    // This kind is chosen from a bold tool button with a drop-down menu instead of a combo box,
    // and the button's text names the current choice.
    auto* button = test::child<QToolButton>(panel, "DeleteLinesType");
    EXPECT_EQ(button->text(), QStringLiteral("containing text"));
    EXPECT_TRUE(button->font().bold());
    QStringList entries;
    for (QAction* entry : button->menu()->actions())
        entries << entry->text();
    EXPECT_EQ(entries, QStringList({"containing text", "starting with text", "not containing text",
                                    "not starting with text", "after line number", "first lines", "last lines"}));
    // Triggering the entry found by object name writes the option, relabels the button and shows
    // the line-number field holding 1, with one save and one run.
    test::child<QAction>(button->menu(), "lastNumberLines")->trigger();
    EXPECT_EQ(action->options().deleteLinesType, DeleteLinesType::lastNumberLines);
    EXPECT_EQ(button->text(), QStringLiteral("last lines"));
    EXPECT_EQ(test::child<IntegerField>(panel, "LineNumber")->text(), QStringLiteral("1"));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(runs(), 1);
}

// What a stored value outside the steppers' ranges shows, and that showing and folding keep it.
TEST_F(ActionPanels, StoredValuesBeyondTheSteppersShowAsStoredAndSurvive)
{
    // store writes an out-of-range value straight into the options, shown names the widget
    // displaying it, text is the expected display, and stored reads the value back.
    struct Case {
        TextActionType kind;
        std::function<void(TextAction&)> store;
        const char* shown;
        QString text;
        std::function<qint64(TextAction&)> stored;
    };
    // The largest qint64, beyond any stepper range, must print in full.
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    for (const Case& c : {
             Case{TextActionType::removeCharacters,
                  [](TextAction& a) {
                      static_cast<TextActionRemoveCharacters&>(a).updateOptions([](auto& o) {
                          o.removeCharactersType = RemoveCharactersType::lastCharacters;
                          // The kind is set too so that the position row is the one shown.
                          o.position = 5000;
                      });
                  },
                  "PositionValue", QStringLiteral("5000"),
                  [](TextAction& a) { return static_cast<TextActionRemoveCharacters&>(a).options().position; }},
             Case{TextActionType::deleteRows,
                  [](TextAction& a) {
                      static_cast<TextActionDeleteLines&>(a).updateOptions([](auto& o) {
                          o.deleteLinesType = DeleteLinesType::firstLineNumber;
                          o.lineNumber = -3;
                      });
                  },
                  "LineNumber", QStringLiteral("-3"),
                  [](TextAction& a) { return static_cast<TextActionDeleteLines&>(a).options().lineNumber; }},
             Case{TextActionType::numberLines,
                  [](TextAction& a) { static_cast<TextActionNumberLines&>(a).updateOptions([](auto& o) { o.startValue = top; }); },
                  "StartValueValue", QString::number(top),
                  [](TextAction& a) { return static_cast<TextActionNumberLines&>(a).options().startValue; }},
         }) {
        const auto action = makeAction(c.kind);
        c.store(*action);
        const qint64 stored = c.stored(*action);
        // Counts start after the stores so only showing and folding are measured.
        resetCounts();
        {
            QWidget* panel = show(*action);
            const auto* label = panel->findChild<QLabel*>(c.shown);
            const auto* field = panel->findChild<QLineEdit*>(c.shown);
            // The display is a label in some panels and a line edit in others; finding neither
            // gives an empty string, which fails the check.
            EXPECT_EQ(label ? label->text() : field ? field->text() : QString(), c.text) << rawValue(c.kind);
            host.reset(); // folding the row deletes the panel
        }
        // Neither showing nor deleting the panel may clamp the stored value.
        EXPECT_EQ(c.stored(*action), stored) << rawValue(c.kind);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(runs(), 0);
    }
}

// Imported values the controls cannot take as they stand (out of range, mistyped, huge): the panel
// shows them whole or as the action read them, and showing and folding it write nothing back.
TEST_F(ActionPanels, ImportedValuesSurviveShowingAndFolding)
{
    // 1024 × 1024 = 1,048,576 characters, for the fields that must show their text whole.
    const QString huge(1024 * 1024, u'p');
    struct Case {
        TextActionType kind;
        const char* key;
        Value stored;
        bool shownWhole; // the control named after the key shows the stored text
    };
    for (const Case& c : {
             Case{TextActionType::convertCase, "CaseType", Value(qint64(99)), false},
             Case{TextActionType::convertCase, "CaseType", Value(QStringLiteral("titleCase")), false},
             Case{TextActionType::JSONtoCSV, "Conversion", Value(qint64(7)), false},
             Case{TextActionType::formatNumbers, "MaximumFractionDigits", Value(qint64(123451)), false},
             Case{TextActionType::textToSpeech, "Voice", Value(qint64(99)), false},
             Case{TextActionType::textToSpeech, "Speed", Value(2.5), false},
             Case{TextActionType::chatGPT, "Model", Value(qint64(-1)), false},
             Case{TextActionType::chatGPT, "Prompt", Value(huge), true},
             Case{TextActionType::encryption, "Password", Value(huge), true},
         }) {
        // Starts from the default action's dictionary so only the key under test differs.
        Dictionary stored = makeAction(c.kind)->storedDictionary();
        stored.insert_or_assign(QString::fromLatin1(c.key), c.stored);
        // The assertion stops the case if the import rejects the changed dictionary.
        const auto action = makeAction(c.kind, stored);
        ASSERT_NE(action, nullptr) << c.key;
        // Taken after the import, so the comparison is against what the action read, which may
        // differ from c.stored, not against the raw input.
        const Dictionary before = action->storedDictionary();
        resetCounts();
        QWidget* panel = show(*action);
        if (c.shownWhole) {
            // Depending on the key, the field is a one-line TextField or a multi-line editor.
            const auto* line = panel->findChild<TextField*>(c.key);
            const auto* editor = panel->findChild<MyTextEditor*>(c.key);
            EXPECT_EQ(line ? line->value() : editor ? editor->text() : QString(), huge) << c.key;
        }
        host.reset();
        // Runs anything queued by showing, so a deferred write would appear in the dictionary or
        // the counters.
        QApplication::processEvents();
        EXPECT_EQ(action->storedDictionary(), before) << rawValue(c.kind) << " " << c.key;
        EXPECT_EQ(saves, 0) << c.key;
        EXPECT_EQ(runs(), 0) << c.key;
    }
}

TEST_F(ActionPanels, PositionIsLabelledLastForTheLastCharacters)
{
    const auto action = addAction<TextActionRemoveCharacters>();
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "RemoveCharactersType");
    // The kind is chosen by raw value, which equals the picker index as entriesOf checks.
    emit picker->activated(int(RemoveCharactersType::deleteAfterPosition));
    EXPECT_EQ(test::child<QLabel>(panel, "PositionLabel")->text(), QStringLiteral("Position:"));
    // The position starts at 10.
    EXPECT_EQ(test::child<QLabel>(panel, "PositionValue")->text(), QStringLiteral("10"));
    emit picker->activated(int(RemoveCharactersType::lastCharacters));
    // Only the last-characters kind relabels the row, to Last:.
    EXPECT_EQ(test::child<QLabel>(panel, "PositionLabel")->text(), QStringLiteral("Last:"));
    test::child<Stepper>(panel, "Position")->stepUp();
    EXPECT_EQ(action->options().position, 11);
    EXPECT_EQ(test::child<QLabel>(panel, "PositionValue")->text(), QStringLiteral("11"));
    // Three saves: two kind choices and one step.
    EXPECT_EQ(saves, 3);
}

TEST_F(ActionPanels, NumberLinesPadsDigitsAndStepsBelowZero)
{
    const auto action = addAction<TextActionNumberLines>();
    QWidget* panel = show(*action);
    auto* digits = test::child<Stepper>(panel, "NumberOfDigits");
    // Two steps up from a width of 1 give 3, so the label shows 1 padded to 003.
    digits->stepUp();
    digits->stepUp();
    EXPECT_EQ(test::child<QLabel>(panel, "NumberOfDigitsValue")->text(), QStringLiteral("003"));
    auto* step = test::child<Stepper>(panel, "StepValue");
    step->stepDown();
    step->stepDown();
    // The step value goes from 1 through 0 to -1, so zero and negatives are allowed.
    EXPECT_EQ(action->options().stepValue, -1);
    EXPECT_EQ(test::child<QLabel>(panel, "StepValueValue")->text(), QStringLiteral("-1"));
    // Each of the four steps saves and runs once.
    EXPECT_EQ(saves, 4);
    EXPECT_EQ(runs(), 4);

    // digitsText(n) writes n zero-padded to n digits: 10 gives ten characters and 121 gives 118
    // zeros before 121; above 121, as at 122 and 10^9, and at zero or below, the number is written
    // plain.
    for (const auto& [digitCount, text] : std::vector<std::pair<qint64, QString>>{
             {1, "1"}, {10, "0000000010"}, {121, QString(118, u'0') + "121"}, {122, "122"}, {1000000000, "1000000000"}, {0, "0"}, {-4, "-4"}})
        EXPECT_EQ(NumberLinesActionPanelView::digitsText(digitCount), text) << digitCount;
}

TEST_F(ActionPanels, NumberFieldsWriteWhatTheyCommit)
{
    const auto action = addAction<TextActionRepeatText>();
    QWidget* panel = show(*action);
    auto* times = test::child<IntegerField>(panel, "RepetitionsNumber");
    EXPECT_EQ(times->text(), QStringLiteral("10"));
    // The delimiter shows its escape as two characters, a backslash and n.
    EXPECT_EQ(test::child<QLineEdit>(panel, "Delimiter")->text(), QStringLiteral("\\n"));
    times->setFocus();
    times->selectAll();
    QTest::keyClicks(times, QStringLiteral("3"));
    // Typing alone writes nothing; the value is written when Return commits it.
    EXPECT_EQ(saves, 0);
    QTest::keyClick(times, Qt::Key_Return);
    EXPECT_EQ(action->options().repetitionsNumber, 3);
    // The commit also moves the stepper to 3, so field and stepper stay in step.
    EXPECT_EQ(test::child<Stepper>(panel, "RepetitionsNumberStepper")->value(), 3);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(runs(), 1);
}

using ExtractTextPanel = PanelTest;

TEST_F(ExtractTextPanel, ShowingChecksThePatternAndClearsTheNewMarksOnly)
{
    // The flag and the mark are set and the regex made invalid before showing; counts are reset so
    // only the show is measured.
    FlagStore::current()->setFlag(TextActionExtractText::kNewBadge.key(), true);
    const auto action = addAction<TextActionExtractText>();
    action->setIsNew(true);
    action->updateOptions([](auto& o) { o.regex = QStringLiteral("("); });
    resetCounts();
    auto* panel = show<ExtractTextActionPanelView>(*action);
    // Showing validates the stored pattern and colours the field red without saving or running.
    EXPECT_FALSE(panel->isValidRegEx());
    EXPECT_EQ(test::child<QLineEdit>(panel, "Regex")->palette().color(QPalette::Text), ColorTable::color(u"red"));
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(FlagStore::current()->flag(TextActionExtractText::kNewBadge.key(), true));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);

    // Only the first show counts: hiding and showing again (or minimising) repeats nothing.
    FlagStore::current()->setFlag(TextActionExtractText::kNewBadge.key(), true);
    host->hide();
    host->show();
    EXPECT_TRUE(FlagStore::current()->flag(TextActionExtractText::kNewBadge.key(), false));
    // The flag is switched off afterwards so the global store does not carry it into other tests.
    FlagStore::current()->setFlag(TextActionExtractText::kNewBadge.key(), false);
}

TEST_F(ExtractTextPanel, EachEditChecksTheStoredPatternFirst)
{
    const auto action = addAction<TextActionExtractText>();
    auto* panel = show<ExtractTextActionPanelView>(*action);
    auto* regex = test::child<QLineEdit>(panel, "Regex");
    QList<bool> validAtSave;
    // Records validity at each save; with one save per keystroke, (, (a and (a) give false, false,
    // true, so validity is already updated when the save runs.
    onSave = [&] { validAtSave << panel->isValidRegEx(); };
    QTest::keyClicks(regex, QStringLiteral("(a)"));
    EXPECT_EQ(validAtSave, QList<bool>({false, false, true}));
    // A valid pattern turns the text back to black.
    EXPECT_EQ(regex->palette().color(QPalette::Text), QColor(Qt::black));

    regex->backspace();
    // textEdited is emitted by hand after backspace() so the panel stores (a through its edit
    // path.
    emit regex->textEdited(regex->text());
    auto* picker = test::child<QComboBox>(panel, "ExtractTextType");
    emit picker->activated(int(ExtractTextType::email));
    EXPECT_TRUE(test::child<QWidget>(panel, "RegexRow")->isHidden());
    QTest::keyClicks(test::child<QLineEdit>(panel, "Separator"), QStringLiteral(";"));
    // Validity follows the stored pattern even while the regex row is hidden and another field is
    // edited.
    EXPECT_FALSE(panel->isValidRegEx());
    EXPECT_EQ(action->options().regex, QStringLiteral("(a"));
    // The separator's default is the two-character escape, so typing ; appends to it.
    EXPECT_EQ(action->options().separator, QStringLiteral("\\n;"));
    emit picker->activated(int(ExtractTextType::regex));
    EXPECT_FALSE(regex->isHidden());
    // Switching back shows the pattern kept in the options.
    EXPECT_EQ(regex->text(), QStringLiteral("(a"));
}

} // namespace
} // namespace quillery
