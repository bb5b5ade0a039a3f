/*
 * Tests the options-panel factory and the binding between panel controls and an action's options,
 * plus the Stepper, IntegerField and ToggleRow components. createOptionsPanel picks a panel class
 * by action kind; the two tables list which kinds get the shared no-options notice and which get a
 * view of their own. The binding tests check the order of effects of a user edit: options written,
 * then a run, then a save. They also check that updateOptions refreshes the controls without
 * saving or running, and that a panel outliving its action stays inert. The Replace Text tests
 * follow how the Find field's colour tracks the run's verdict on the pattern.
 */
#include "PanelTestSupport.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/words/TextActionReplaceString.h"
#include "app/Preferences.h"
#include "engine/TextActionUnknown.h"
#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"
#include "ui/components/Stepper.h"
#include "ui/components/TextField.h"
#include "ui/panels/IntegerField.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/PanelRows.h"
#include "ui/panels/words/ReplaceStringActionPanelView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <limits>
#include <map>
#include <set>

namespace quillery {
namespace {

using test::PanelTest;

// The kinds without options of their own.
const std::set<TextActionType> kNoticeKinds{
    TextActionType::removeLineBreaks, TextActionType::removeMultipleSpaces, TextActionType::spellOutNumbers,
    TextActionType::JSON,             TextActionType::XML,                  TextActionType::stats,
    TextActionType::generateQRCode,   TextActionType::markdownToHtml,       TextActionType::XMLtoJSON,
    TextActionType::removeAccents,    TextActionType::htmlBeautify,         TextActionType::removeHTML,
    TextActionType::mathCalculations, TextActionType::removeLineNumbers,
};

// The panels built so far, by kind.
const std::map<TextActionType, const char*> kBuiltPanels{
    {TextActionType::replaceString, "quillery::ReplaceStringActionPanelView"},
    {TextActionType::numberLines, "quillery::NumberLinesActionPanelView"},
    {TextActionType::removeEmptyLines, "quillery::RemoveEmptyLinesActionPanelView"},
    {TextActionType::trimLines, "quillery::TrimLinesActionPanelView"},
    {TextActionType::deleteRows, "quillery::DeleteLinesActionPanelView"},
    {TextActionType::removeCharacters, "quillery::RemoveCharactersActionPanelView"},
    {TextActionType::breakLines, "quillery::BreakLinesActionPanelView"},
    {TextActionType::filterWords, "quillery::FilterWordsActionPanelView"},
    {TextActionType::removeDuplicates, "quillery::RemoveDuplicatesActionPanelView"},
    {TextActionType::extractText, "quillery::ExtractTextActionPanelView"},
    {TextActionType::repeatText, "quillery::RepeatTextActionPanelView"},
    {TextActionType::formatNumbers, "quillery::FormatNumbersActionPanelView"},
    {TextActionType::readingTimeCalculator, "quillery::ReadingTimeActionPanelView"},
    {TextActionType::dateConverter, "quillery::DateConverterActionPanelView"},
    {TextActionType::addDate, "quillery::AddDateActionPanelView"},
    {TextActionType::textGenerator, "quillery::TextGeneratorActionPanelView"},
    {TextActionType::reorderLines, "quillery::ReorderLinesActionPanelView"},
    {TextActionType::shuffle, "quillery::ShuffleActionPanelView"},
    {TextActionType::encodeDecode, "quillery::EncodeDecodeActionPanelView"},
    {TextActionType::encryption, "quillery::EncryptionActionPanelView"},
    {TextActionType::useWorkflow, "quillery::CallWorkflowActionPanelView"},
    {TextActionType::chatGPT, "quillery::ChatGPTActionPanelView"},
    {TextActionType::generateImage, "quillery::GenerateImageActionPanelView"},
    {TextActionType::textToSpeech, "quillery::TextToSpeechActionPanelView"},
    {TextActionType::csvToMarkdown, "quillery::CSVtoMarkdownTableActionPanelView"},
    {TextActionType::JSONtoCSV, "quillery::JSONtoCSVActionPanelView"},
    {TextActionType::yaml, "quillery::YAMLActionPanelView"},
    {TextActionType::removeMarkdown, "quillery::RemoveMarkdownActionPanelView"},
    {TextActionType::addPrefix, "quillery::AddPrefixStringActionPanelView"},
    {TextActionType::addSuffix, "quillery::AddSuffixStringActionPanelView"},
    {TextActionType::incertText, "quillery::InserTextActionPanelView"},
    {TextActionType::specialTransformations, "quillery::SpecialTransformationsActionPanelView"},
    {TextActionType::quotesConverter, "quillery::QuotesConverterActionPanelView"},
    {TextActionType::convertCase, "quillery::ConvertActionPanelView"},
};

using OptionsPanelFactory = PanelTest;

TEST_F(OptionsPanelFactory, EveryKindGetsItsPanelAndBuildingChangesNothing)
{
    // Each kind is built into a fresh parent, and building alone must leave the action's revision
    // unchanged. Showing the parent and processing events then lets a panel react to being shown.
    for (const TextActionType kind : allTextActionTypes()) {
        const auto action = makeAction(kind);
        const quint64 revision = action->revision();
        QWidget parent;
        QWidget* panel = createOptionsPanel(*action, manager.screenContext(), &parent);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(action->revision(), revision) << rawValue(kind);
        parent.show();
        QApplication::processEvents();
        const QString className = QString::fromLatin1(panel->metaObject()->className());
        // A kind in neither table fails the assertion below with its raw value printed, so each
        // new kind needs an entry in one of the tables.
        if (kNoticeKinds.contains(kind)) {
            EXPECT_EQ(className, "quillery::ActionWithNoOptionsPanelView") << rawValue(kind);
            EXPECT_EQ(panel->findChild<QLabel*>()->text(), QStringLiteral("No options for this action"));
        } else {
            ASSERT_TRUE(kBuiltPanels.contains(kind)) << rawValue(kind) << " is in no table";
            EXPECT_EQ(className, QString::fromLatin1(kBuiltPanels.at(kind))) << rawValue(kind);
        }
        // Only a new Date Converter's panel fills its empty pattern when shown.
        EXPECT_EQ(action->revision() == revision, kind != TextActionType::dateConverter) << rawValue(kind);
    }
    // The tables hold as many entries as there are kinds. Together with the loop's check that each
    // kind is in a table, this means no kind sits in both.
    EXPECT_EQ(kNoticeKinds.size() + kBuiltPanels.size(), std::size_t(kTextActionTypeCount));

    // An unknown action read from a dictionary whose Type is 99 also gets the no-options view.
    TextActionUnknown unknown(Value(Dictionary{{QStringLiteral("Type"), Value(qint64(99))}}));
    QWidget parent;
    EXPECT_NE(qobject_cast<ActionWithNoOptionsPanelView*>(createOptionsPanel(unknown, manager.screenContext(), &parent)),
              nullptr);
    EXPECT_EQ(runs(), 0); // the Date Converter stands in no active workflow
    // The single save comes from the Date Converter's panel filling its pattern when shown; the
    // other kinds saved nothing.
    EXPECT_EQ(saves, 1);
}

using OptionsPanelBinding = PanelTest;

TEST_F(OptionsPanelBinding, EachKeystrokeWritesThenRunsThenSaves)
{
    const auto action = addAction<TextActionReplaceString>();
    auto* panel = show<ReplaceStringActionPanelView>(*action);
    ASSERT_NE(panel, nullptr);
    QStringList seen;
    // onSave runs at each save and records the Find text and the run count at that moment. The
    // expected list therefore shows the option written and the run done before each save: after
    // typing "ab", the save sees "ab" and 2 runs.
    onSave = [&] { seen << QStringLiteral("%1 after %2 runs").arg(action->options().replaceString).arg(runs()); };
    auto* find = test::child<QLineEdit>(panel, "ReplaceString");
    QTest::keyClicks(find, QStringLiteral("abc"));
    EXPECT_EQ(seen, QStringList({"a after 1 runs", "ab after 2 runs", "abc after 3 runs"}));
    EXPECT_TRUE(action->optionsChanged());
    // Return adds neither a save nor a run, so both counts stay at three.
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(runs(), 3);
}

TEST_F(OptionsPanelBinding, AnEditSavesWithoutARunWhereLiveRunsAreOff)
{
    struct Case {
        const char* what;
        bool liveResults;
        bool aiInSequence;
    };
    // Two settings in which an edit must not run: live results switched off, and live results on
    // with a disabled AI action placed ahead of the edited one.
    for (const Case& c : {Case{"live results off", false, false}, Case{"a disabled AI action", true, true}}) {
        manager.preferences().setLiveResults(c.liveResults);
        ActionList before;
        if (c.aiInSequence) {
            before.push_back(makeAction(TextActionType::chatGPT));
            before.back()->setEnabled(false);
        }
        const auto action = addAction<TextActionReplaceString>(std::move(before));
        auto* panel = show(*action);
        // The click still writes the option and saves once, but starts no run.
        QTest::mouseClick(test::child<QCheckBox>(panel, "CaseSensitive"), Qt::LeftButton);
        EXPECT_TRUE(action->options().caseSensitive) << c.what;
        EXPECT_EQ(saves, 1) << c.what;
        EXPECT_EQ(runs(), 0) << c.what;
    }
}

TEST_F(OptionsPanelBinding, AProgrammaticChangeRefreshesWithoutEditingAndKeepsTheCursor)
{
    const auto action = addAction<TextActionReplaceString>();
    action->updateOptions([](auto& options) { options.replaceString = QStringLiteral("abcd"); });
    auto* panel = show(*action);
    auto* find = test::child<QLineEdit>(panel, "ReplaceString");
    auto* regex = test::child<QCheckBox>(panel, "isRegEx");
    EXPECT_EQ(find->text(), QStringLiteral("abcd"));
    find->setFocus();
    find->setCursorPosition(2);
    // resetCounts drops the counts from setup, so the zeros below count only the programmatic
    // updates.
    resetCounts();

    action->updateOptions([](auto& options) { options.isRegEx = true; });
    EXPECT_TRUE(regex->isChecked());
    // Refreshing the checkbox leaves the Find field's cursor where it was, at 2 of its 4
    // characters.
    EXPECT_EQ(find->cursorPosition(), 2);
    action->updateOptions([](auto& options) { options.withString = QStringLiteral("x"); });
    EXPECT_EQ(test::child<QLineEdit>(panel, "WithString")->text(), QStringLiteral("x"));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);
    // updateOptions leaves optionsChanged false, whereas typing sets it, as the keystroke test
    // shows.
    EXPECT_FALSE(action->optionsChanged());
}

// A text longer than the field shows is kept whole: typed where the field shows it, after the part
// shown, the rest follows.
TEST_F(OptionsPanelBinding, ALongTextIsKeptWhole)
{
    const auto action = addAction<TextActionReplaceString>();
    const QString longText = QString(40000, u'x') + u'z';
    action->updateOptions([&](auto& options) { options.replaceString = longText; });
    auto* panel = show(*action);
    auto* find = test::child<TextField>(panel, "ReplaceString");
    find->end(false);
    QTest::keyClicks(find, QStringLiteral("y"));
    // The expected value is the 40,001-character text with y inserted at index
    // TextField::kLongestShownValue. The remaining x's and the final z stay after the inserted y.
    EXPECT_EQ(action->options().replaceString, QString(longText).insert(TextField::kLongestShownValue, u'y'));
}

TEST_F(OptionsPanelBinding, AGoneActionLeavesControlsThatDoNothing)
{
    auto action = addAction<TextActionReplaceString>();
    auto* panel = show(*action);
    QPointer<QLineEdit> find = test::child<QLineEdit>(panel, "ReplaceString");
    const QPointer<TextAction> gone = action.get();
    // The action is released in this order: deactivated, dropped from the library, then the
    // fixture's workflow and this pointer are reset and pending runs finished. Only then does the
    // QPointer confirm the action is destroyed while the Find field still exists.
    activate(nullptr);
    manager.library().setWorkflowsSeqArray({});
    workflow.reset();
    action.reset();
    finishRuns();
    resetCounts();
    ASSERT_FALSE(gone);
    ASSERT_TRUE(find);
    // Typing into the orphaned field must neither save nor run.
    QTest::keyClicks(find, QStringLiteral("a"));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(runs(), 0);
}

// Runs read snapshots of the options on workers while the keystrokes write them; under
// ThreadSanitizer this is the check that they share nothing unguarded.
TEST_F(OptionsPanelBinding, TypingDuringLiveRunsKeepsEveryKeystroke)
{
    QString input;
    // Repeats one line until the input reaches 64 * 1024 characters. Advancing the scheduler by
    // the input debounce lets the run for the new input come due before any typing.
    while (input.size() < 64 * 1024)
        input += QStringLiteral("colour and flavour\n");
    manager.runs().setInputString(input);
    scheduler->advance(RunController::kInputDebounce);
    const auto action = addAction<TextActionReplaceString>();
    auto* panel = show(*action);
    auto* find = test::child<QLineEdit>(panel, "ReplaceString");
    const QString typed(200, u'o');
    for (const QChar letter : typed) {
        // processEvents after each keystroke lets queued work happen between keystrokes.
        QTest::keyClicks(find, QString(letter));
        QApplication::processEvents();
    }
    // Once all runs are done, each of the 200 keystrokes gave one save and one run. The result
    // equals the input because no line holds 200 o's in a row, so the pattern matches nothing.
    finishRuns();
    EXPECT_EQ(action->options().replaceString, typed);
    EXPECT_EQ(saves, 200);
    EXPECT_EQ(runs(), 200);
    EXPECT_EQ(manager.runs().resultString(), input);
}

// Stepping from a value: inside the range, at its bounds, outside it and at the ends of qint64.
TEST(Stepper, StepsOnlyInsideItsRangeAndTowardsIt)
{
    // Each case gives the range, the starting value, and the expected value after one step up and
    // after one step down.
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    struct Case {
        qint64 minimum, maximum, value, up, down;
    };
    // For {1, 1211, 5000} a step up stays at 5000 and a step down snaps to the maximum 1211. For
    // {1, 44444412, -3} a step up snaps to the minimum 1 and a step down stays. The last two cases
    // step at the qint64 ends and land on top - 1 and bottom + 1.
    for (const Case& c : {
             Case{1, 44444412, 5, 6, 4},
             Case{1, 44444412, 1, 2, 1},
             Case{1, 44444412, 44444412, 44444412, 44444411},
             Case{1, 1211, 5000, 5000, 1211},
             Case{1, 44444412, -3, 1, -3},
             Case{-10001, 44444412, top, top, 44444412},
             Case{-10001, 44444412, bottom, -10001, bottom},
             Case{0, top, top, top, top - 1},
             Case{bottom, 0, bottom, bottom + 1, bottom},
         }) {
        for (const bool up : {true, false}) {
            Stepper stepper(c.minimum, c.maximum);
            stepper.setValue(c.value);
            QSignalSpy stepped(&stepper, &Stepper::stepped);
            up ? stepper.stepUp() : stepper.stepDown();
            const qint64 expected = up ? c.up : c.down;
            EXPECT_EQ(stepper.value(), expected) << c.value << (up ? " up" : " down");
            // stepped fires once when the value moved and never when it stayed.
            EXPECT_EQ(stepped.size(), expected == c.value ? 0 : 1) << c.value << (up ? " up" : " down");
        }
    }
}

TEST(Stepper, ShowingAValueOutsideTheRangeKeepsIt)
{
    Stepper stepper(1, 1211);
    QSignalSpy stepped(&stepper, &Stepper::stepped);
    // setValue keeps a value outside the range and emits no stepped signal; the spy's single entry
    // comes from the click.
    stepper.setValue(5000);
    EXPECT_EQ(stepper.value(), 5000);
    // Above the range the up button is disabled, and clicking down snaps to the maximum 1211.
    EXPECT_FALSE(test::child<QToolButton>(&stepper, "stepUp")->isEnabled());
    QTest::mouseClick(test::child<QToolButton>(&stepper, "stepDown"), Qt::LeftButton);
    EXPECT_EQ(stepper.value(), 1211);
    EXPECT_EQ(stepped.size(), 1);
}

// Sets the default locale for its lifetime and restores the earlier default when destroyed, so
// scopes nest: the innermost one is undone first.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous_); }

private:
    // Default-constructed during member initialization, before setDefault runs in the constructor
    // body, so it holds the default locale from before the change.
    QLocale previous_;
};

TEST(IntegerField, CommitsWhatParsesInTheLocaleAndRestoresWhatDoesNot)
{
    // The US English scope lasts the whole test. Each case nests its own language scope inside it,
    // which is undone at the end of that iteration.
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* typed;
        QLocale::Language language;
        std::optional<qint64> committed;
        const char* shownAfter;
    };
    // Each case selects all of a field holding 7, types the case text and presses Return. Text
    // that parses as an integer in the case's locale commits once and is shown formatted, so
    // 44444413 becomes 44,444,413 in English. Text that fails, such as 1,5 in German, commits
    // nothing and the field shows 7 again.
    for (const Case& c : {
             Case{"0", QLocale::English, 0, "0"},
             Case{"-5", QLocale::English, -5, "-5"},
             Case{"44444413", QLocale::English, 44444413, "44,444,413"},
             Case{"abc", QLocale::English, std::nullopt, "7"},
             Case{"1.500", QLocale::German, 1500, "1.500"},
             Case{"1,5", QLocale::German, std::nullopt, "7"},
         }) {
        const LocaleScope locale{QLocale(c.language)};
        QWidget window;
        auto* field = new IntegerField(&window);
        auto* other = new QLineEdit(&window);
        window.show();
        field->setValue(7);
        QSignalSpy committed(field, &IntegerField::committed);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(committed.size(), c.committed ? 1 : 0) << c.typed;
        if (c.committed) {
            EXPECT_EQ(committed[0][0].toLongLong(), *c.committed) << c.typed;
        }
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shownAfter)) << c.typed;
        other->setFocus();
        // Moving focus away must not commit a second time, whether or not Return committed.
        EXPECT_EQ(committed.size(), c.committed ? 1 : 0) << "leaving the field commits nothing more: " << c.typed;
    }
}

TEST(PanelRows, ClickingAToggleTitleFlipsItsCheckBox)
{
    // Clicking the row at (5, 15), away from the box itself, checks the box and emits its clicked
    // signal once. The title becomes the box's accessible name while the box carries no text.
    ToggleRow row(QStringLiteral("Trim left side"));
    row.resize(300, 30);
    row.show();
    QSignalSpy clicked(row.checkBox(), &QCheckBox::clicked);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(5, 15));
    EXPECT_TRUE(row.checkBox()->isChecked());
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(row.checkBox()->accessibleName(), QStringLiteral("Trim left side"));
    EXPECT_TRUE(row.checkBox()->text().isEmpty());
}

using ReplaceStringPanel = PanelTest;

TEST_F(ReplaceStringPanel, FindTurnsRedWhenTheRunCannotUseThePatternAndBackAfterAValidOne)
{
    // With regex on and input a(b), typing ( leaves an unbalanced pattern. The run's result
    // becomes the not-valid message and only Find turns red; the With field keeps its colour.
    manager.runs().setInputString(QStringLiteral("a(b)"));
    const auto action = addAction<TextActionReplaceString>();
    action->updateOptions([](auto& options) { options.isRegEx = true; });
    auto* panel = show(*action);
    auto* find = test::child<QLineEdit>(panel, "ReplaceString");
    auto* replace = test::child<QLineEdit>(panel, "WithString");
    const QColor replaceColor = replace->palette().color(QPalette::Text);
    const auto findColor = [&] { return find->palette().color(QPalette::Text); };

    QTest::keyClicks(find, QStringLiteral("("));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), kNotValidRegExText.toString());
    EXPECT_EQ(findColor(), ColorTable::color(u"red"));
    EXPECT_EQ(replace->palette().color(QPalette::Text), replaceColor);

    // Completing the pattern to () lets the next run accept it, and Find goes back to black.
    QTest::keyClicks(find, QStringLiteral(")"));
    finishRuns();
    EXPECT_EQ(findColor(), QColor(Qt::black));

    // LightAgain's destructor restores the light appearance when the test ends, so later tests
    // start in light mode. In dark mode a valid Find shows in white.
    struct LightAgain {
        ~LightAgain() { Appearance::apply(Appearance::Mode::Light); }
    } lightAgain;
    Appearance::apply(Appearance::Mode::Dark);
    QApplication::processEvents();
    EXPECT_EQ(findColor(), QColor(Qt::white));
}

// Only a run finds a stored pattern unusable: until then Find shows it in the normal colour.
TEST_F(ReplaceStringPanel, AStoredInvalidPatternTurnsRedOnlyWithARun)
{
    const auto action = addAction<TextActionReplaceString>();
    action->updateOptions([](auto& options) {
        options.isRegEx = true;
        options.replaceString = QStringLiteral("(");
    });
    auto* panel = show(*action);
    auto* find = test::child<QLineEdit>(panel, "ReplaceString");
    // Showing the stored pattern neither colours Find red nor saves.
    EXPECT_EQ(find->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(saves, 0);

    // Setting input and advancing by the debounce starts the run that rejects the pattern.
    manager.runs().setInputString(QStringLiteral("a(b"));
    scheduler->advance(RunController::kInputDebounce);
    finishRuns();
    EXPECT_EQ(find->palette().color(QPalette::Text), ColorTable::color(u"red"));
}

TEST_F(ReplaceStringPanel, WithoutRegexALoneParenthesisIsPlainText)
{
    // Without regex, the ( is matched literally. Replacing it with - turns a(b into a-b, and Find
    // stays black.
    manager.runs().setInputString(QStringLiteral("a(b"));
    const auto action = addAction<TextActionReplaceString>();
    auto* panel = show(*action);
    auto* find = test::child<QLineEdit>(panel, "ReplaceString");
    QTest::keyClicks(find, QStringLiteral("("));
    QTest::keyClicks(test::child<QLineEdit>(panel, "WithString"), QStringLiteral("-"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("a-b"));
    EXPECT_EQ(find->palette().color(QPalette::Text), QColor(Qt::black));
}

} // namespace
} // namespace quillery
